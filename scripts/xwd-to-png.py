#!/usr/bin/env python3
"""Converts a 24/32-bit TrueColor xwd dump (xwd -root) to PNG, stdlib only."""
import struct
import sys
import zlib


def main(src, dst):
    data = open(src, "rb").read()
    (header_size, _version, _format, depth, width, height, _xoff, byte_order, _unit,
     _bit_order, _pad, bpp, bpl, _vclass, red_mask, green_mask, blue_mask,
     _bits_rgb, _cmap_entries, ncolors) = struct.unpack(">20I", data[:80])[:20]
    if bpp not in (24, 32):
        sys.exit("xwd-to-png: only 24- and 32-bit images are handled")
    pixels = data[header_size + ncolors * 12:]
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    step = bpp // 8
    rows = []
    for y in range(height):
        line = pixels[y * bpl: y * bpl + width * step]
        out = bytearray(b"\x00")
        for x in range(0, width * step, step):
            chunk = line[x:x + step] + (b"\x00" if step == 3 else b"")
            (v,) = struct.unpack(order + "I", chunk)
            out += bytes(((v >> rs) & 255, (v >> gs) & 255, (v >> bs) & 255))
        rows.append(bytes(out))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    open(dst, "wb").write(png)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: xwd-to-png.py in.xwd out.png")
    main(sys.argv[1], sys.argv[2])
