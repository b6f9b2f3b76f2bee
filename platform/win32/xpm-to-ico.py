#!/usr/bin/env python3
"""Writes the program's icon as a Windows .ico from the XPM picture the dialogs
carry (shell/SparksIcon.cpp), so the file's icon and the windows' icon cannot
drift apart.

One icon, at every size Windows shows from 100 to 200 % scale: 16, 20, 24,
32, 40, 48, 64 and 256 pixels, each 32-bit colour with alpha (and the 1-bit
mask older readers use), the 256-pixel image stored as PNG as Windows expects.
The 32-pixel image is the picture itself, pixel for pixel; the others are
resampled from it by area, so whole multiples (64, 256) keep its pixels sharp.
Usage:
    xpm-to-ico.py SparksIcon.cpp Sparks.ico
"""
import ast
import re
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)


def xpm_rows(source):
    """The string literals of the rows list, in order, escapes resolved."""
    text = open(source, encoding="utf-8").read()
    block = re.search(r"rows\s*=\s*\{(.*?)\};", text, re.S)
    if not block:
        sys.exit("xpm-to-ico: no 'rows = { ... };' list in " + source)
    return [ast.literal_eval('"' + body + '"') for body in re.findall(r'"((?:[^"\\]|\\.)*)"', block.group(1))]


def decode(rows):
    """Width, height and rows of (r, g, b, a) pixels."""
    width, height, colours, per_pixel = (int(v) for v in rows[0].split()[:4])
    if len(rows) != 1 + colours + height:
        sys.exit("xpm-to-ico: %d rows, expected %d" % (len(rows), 1 + colours + height))
    palette = {}
    for entry in rows[1:1 + colours]:
        key, words = entry[:per_pixel], entry[per_pixel:].split()
        pairs = dict(zip(words[0::2], words[1::2]))
        colour = pairs.get("c")
        if colour in ("None", "none"):
            palette[key] = (0, 0, 0, 0)
        elif colour and re.fullmatch(r"#[0-9A-Fa-f]{6}", colour):
            palette[key] = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
        else:
            sys.exit("xpm-to-ico: colour %r of key %r is not #RRGGBB or None" % (colour, key))
    pixels = []
    for row in rows[1 + colours:]:
        if len(row) != width * per_pixel:
            sys.exit("xpm-to-ico: a row of %d characters, expected %d" % (len(row), width * per_pixel))
        pixels.append([palette[row[x * per_pixel:(x + 1) * per_pixel]] for x in range(width)])
    return width, height, pixels


def weights(source, target):
    """For each target pixel, the source pixels it covers and by how much."""
    scale = source / target
    spans = []
    for t in range(target):
        start, end = t * scale, (t + 1) * scale
        span = []
        s = int(start)
        while s < end and s < source:
            cover = min(end, s + 1) - max(start, s)
            if cover > 1e-9:
                span.append((s, cover / scale))
            s += 1
        spans.append(span)
    return spans


def resample(width, height, pixels, size):
    """The picture at size x size, averaged by area with alpha premultiplied,
    so transparent pixels lend no colour to the edge."""
    if size == width == height:
        return [list(row) for row in pixels]
    across, down = weights(width, size), weights(height, size)
    out = []
    for span_y in down:
        row = []
        for span_x in across:
            r = g = b = a = 0.0
            for y, wy in span_y:
                for x, wx in span_x:
                    pr, pg, pb, pa = pixels[y][x]
                    w = wx * wy * pa / 255.0
                    r, g, b, a = r + pr * w, g + pg * w, b + pb * w, a + w
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), min(255, round(a * 255))))
        out.append(row)
    return out


def bmp_image(image):
    """A 32-bit icon image: header, bottom-up BGRA rows, then the AND mask."""
    size = len(image)
    and_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(image):
        bits = bytearray(and_stride)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def png_image(image):
    size = len(image)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in image)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(width, height, pixels):
    images = []
    for size in SIZES:
        image = resample(width, height, pixels, size)
        images.append((size, png_image(image) if size >= 256 else bmp_image(image)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main(source, target):
    width, height, pixels = decode(xpm_rows(source))
    with open(target, "wb") as out:
        out.write(ico(width, height, pixels))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
