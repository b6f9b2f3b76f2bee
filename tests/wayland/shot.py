#!/usr/bin/env python3
"""Reads grim's PPM screenshots for the Wayland tests.

  shot.py colours SHOT BACKGROUND BAR   prints "background=N bar=N lit=N pixels=N"
Colours are given as rrggbb.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise SystemExit(f"{path}: cut short")
    return width, height, pixels


def colour(text):
    return bytes.fromhex(text)


def channels(pixels):
    return pixels[0::3], pixels[1::3], pixels[2::3]


def near(a, b, tolerance):
    return abs(a[0] - b[0]) <= tolerance and abs(a[1] - b[1]) <= tolerance and abs(a[2] - b[2]) <= tolerance


def colours(shot, background, bar):
    width, height, pixels = read_ppm(shot)
    bg, br = colour(background), colour(bar)
    counts = {"background": 0, "bar": 0, "lit": 0}
    for p in zip(*channels(pixels)):
        if near(p, bg, 8):
            counts["background"] += 1
        elif near(p, br, 8):
            counts["bar"] += 1
        elif max(p) > 40:
            counts["lit"] += 1
    print(f"background={counts['background']} bar={counts['bar']} lit={counts['lit']} pixels={width * height}")


if __name__ == "__main__":
    commands = {"colours": colours}
    if len(sys.argv) != 5 or sys.argv[1] not in commands:
        raise SystemExit(__doc__)
    commands[sys.argv[1]](*sys.argv[2:])
