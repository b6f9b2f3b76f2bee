#!/usr/bin/env python3
"""Writes the program's icon as a Windows .ico: 32 by 32 pixels in 16 colours.

The picture is the XPM that the dialogs carry (shell/SparksIcon.cpp), so the
file's icon and the windows' icon cannot drift apart. Usage:
    xpm-to-ico.py SparksIcon.cpp Sparks.ico
"""
import ast
import re
import struct
import sys


def xpm_rows(source):
    """The string literals of the rows list, in order, escapes resolved."""
    text = open(source, encoding="utf-8").read()
    block = re.search(r"rows\s*=\s*\{(.*?)\};", text, re.S)
    if not block:
        sys.exit("xpm-to-ico: no 'rows = { ... };' list in " + source)
    return [ast.literal_eval('"' + body + '"') for body in re.findall(r'"((?:[^"\\]|\\.)*)"', block.group(1))]


def decode(rows):
    width, height, colours, per_pixel = (int(v) for v in rows[0].split()[:4])
    if len(rows) != 1 + colours + height:
        sys.exit("xpm-to-ico: %d rows, expected %d" % (len(rows), 1 + colours + height))
    palette = {}
    for entry in rows[1:1 + colours]:
        key, words = entry[:per_pixel], entry[per_pixel:].split()
        pairs = dict(zip(words[0::2], words[1::2]))
        colour = pairs.get("c")
        if colour in ("None", "none"):
            palette[key] = None
        elif colour and re.fullmatch(r"#[0-9A-Fa-f]{6}", colour):
            palette[key] = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
        else:
            sys.exit("xpm-to-ico: colour %r of key %r is not #RRGGBB or None" % (colour, key))
    pixels = []
    for row in rows[1 + colours:]:
        if len(row) != width * per_pixel:
            sys.exit("xpm-to-ico: a row of %d characters, expected %d" % (len(row), width * per_pixel))
        pixels.append([palette[row[x * per_pixel:(x + 1) * per_pixel]] for x in range(width)])
    return width, height, pixels


def ico(width, height, pixels):
    # Index 0 is black and serves the transparent pixels, whose mask bit is set.
    opaque = sorted({p for row in pixels for p in row if p is not None} - {(0, 0, 0)})
    table = [(0, 0, 0)] + opaque
    if len(table) > 16:
        sys.exit("xpm-to-ico: %d colours do not fit a 16-colour icon" % len(table))
    table += [(0, 0, 0)] * (16 - len(table))
    index = {c: i for i, c in reversed(list(enumerate(table)))}

    xor_stride = (width * 4 + 31) // 32 * 4
    and_stride = (width + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):   # bottom-up, as bitmaps are stored
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, p in enumerate(row):
            i = 0 if p is None else index[p]
            line[x // 2] |= i << (4 if x % 2 == 0 else 0)
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    palette = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in table)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main(source, target):
    width, height, pixels = decode(xpm_rows(source))
    with open(target, "wb") as out:
        out.write(ico(width, height, pixels))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
