#!/usr/bin/env python3
"""Screenshots of a desktop's area, counted for the desktop tests:

  desktop_shot.py kwin X Y W H BACKGROUND    through org.kde.KWin.ScreenShot2
  desktop_shot.py gnome X Y W H BACKGROUND   through org.gnome.Shell.Screenshot
prints "background=N lit=N pixels=N": the pixels within 8 of the desktop's
colour BACKGROUND (rrggbb), and the others brighter than 40 in a channel.
GNOME's shell answers only callers that own one of its allowed names; this
takes org.gnome.Screenshot on the test's private bus."""
import os
import sys
import tempfile
import threading

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402


def count(rgb, step, background):
    bg = bytes.fromhex(background)
    near = lit = 0
    for i in range(0, len(rgb), step):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if abs(r - bg[0]) <= 8 and abs(g - bg[1]) <= 8 and abs(b - bg[2]) <= 8:
            near += 1
        elif max(r, g, b) > 40:
            lit += 1
    return near, lit


def kwin(bus, x, y, w, h):
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    # Read while the call is made: the image is larger than the pipe holds.
    data = []
    reader = threading.Thread(target=lambda: data.append(os.fdopen(read_end, "rb").read()))
    reader.start()
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        GLib.Variant("(iiuua{sv}h)", (x, y, w, h, {"native-resolution": GLib.Variant("b", True)}, index)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
    # The list's copy of the write end, else the read never ends.
    for fd in fds.steal_fds():
        os.close(fd)
    results = reply.unpack()[0]
    reader.join(10)
    if not data:
        raise SystemExit("KWin wrote no screenshot")
    data = data[0]
    width, height, stride = results["width"], results["height"], results["stride"]
    # QImage's 32-bit formats, in memory on a little-endian machine: B, G, R, A.
    rows = [data[r * stride:r * stride + width * 4] for r in range(height)]
    bgra = b"".join(rows)
    rgb = bytearray(len(bgra))
    rgb[0::4], rgb[1::4], rgb[2::4] = bgra[2::4], bgra[1::4], bgra[0::4]
    return bytes(rgb), 4, width * height


def gnome(bus, x, y, w, h):
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    if owned.unpack()[0] != 1:
        raise SystemExit("cannot own org.gnome.Screenshot")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "shot.png")
        reply = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                              "org.gnome.Shell.Screenshot", "ScreenshotArea",
                              GLib.Variant("(iiiibs)", (x, y, w, h, False, path)), GLib.VariantType("(bs)"),
                              Gio.DBusCallFlags.NONE, 10000, None)
        if not reply.unpack()[0]:
            raise SystemExit("the shell took no screenshot")
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(reply.unpack()[1])
    width, height, stride, channels = (pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride(),
                                       pixbuf.get_n_channels())
    data = pixbuf.get_pixels()
    rgb = b"".join(data[r * stride:r * stride + width * channels] for r in range(height))
    return rgb, channels, width * height


def main():
    if len(sys.argv) != 7 or sys.argv[1] not in ("kwin", "gnome"):
        raise SystemExit(__doc__)
    x, y, w, h = (int(v) for v in sys.argv[2:6])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    rgb, step, pixels = (kwin if sys.argv[1] == "kwin" else gnome)(bus, x, y, w, h)
    near, lit = count(rgb, step, sys.argv[6])
    print(f"background={near} lit={lit} pixels={pixels}")


if __name__ == "__main__":
    main()
