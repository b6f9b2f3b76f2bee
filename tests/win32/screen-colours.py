#!/usr/bin/env python3
"""Counts the lit (not black) pixels of an xwd dump of the screen and their
distinct colours; prints "lit=N colours=M". Stdlib only.
Usage: screen-colours.py SCREEN.xwd"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order, bpp, bpl, ncolors = (
        fields[0], fields[4], fields[5], fields[7], fields[11], fields[12], fields[19])
    if bpp not in (24, 32):
        sys.exit("screen-colours: only 24- and 32-bit dumps are read")
    pixels = data[header_size + ncolors * 12:]
    step = bpp // 8
    order = "little" if byte_order == 0 else "big"
    lit = 0
    colours = set()
    for y in range(height):
        line = pixels[y * bpl: y * bpl + width * step]
        for x in range(0, len(line), step):
            value = int.from_bytes(line[x:x + step], order) & 0xFFFFFF
            if value:
                lit += 1
                colours.add(value)
    print("lit=%d colours=%d" % (lit, len(colours)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
