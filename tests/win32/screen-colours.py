#!/usr/bin/env python3
"""Counts the lit (not black) pixels of an xwd dump of the screen and their
distinct colours; prints "lit=N colours=M". With --split X it also prints
the lit pixels left of column X and from it on: "left=L right=R".
Stdlib only.
Usage: screen-colours.py [--split X] SCREEN.xwd"""
import struct
import sys


def main(path, split=None):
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
    left = 0
    colours = set()
    for y in range(height):
        line = pixels[y * bpl: y * bpl + width * step]
        for x in range(0, len(line), step):
            value = int.from_bytes(line[x:x + step], order) & 0xFFFFFF
            if value:
                lit += 1
                colours.add(value)
                if split is not None and x // step < split:
                    left += 1
    print("lit=%d colours=%d" % (lit, len(colours)))
    if split is not None:
        print("left=%d right=%d" % (left, lit - left))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--split":
        main(sys.argv[3], int(sys.argv[2]))
    elif len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        sys.exit(__doc__)
