#!/usr/bin/env python3
"""Sets every monitor of GNOME's compositor to SCALE, as its display settings
would (org.gnome.Mutter.DisplayConfig, for this session only), side by side
from the left in their current modes: monitor_scale.py SCALE. Prints each
monitor's mode and the scales it offers; fails where SCALE is not offered."""
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.DisplayConfig"


def main():
    scale = float(sys.argv[1])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    serial, monitors, _, _ = bus.call_sync(NAME, "/org/gnome/Mutter/DisplayConfig", NAME, "GetCurrentState", None,
                                           None, Gio.DBusCallFlags.NONE, 5000, None).unpack()
    logical, x = [], 0
    for (connector, _, _, _), modes, _ in monitors:
        mode = next(m for m in modes if m[6].get("is-current"))
        mode_id, width, height, scales = mode[0], mode[1], mode[2], mode[5]
        print(f"{connector}: {width}x{height}, scales {scales}")
        if not any(abs(s - scale) < 1e-6 for s in scales):
            raise SystemExit(f"{connector} does not offer scale {scale}")
        logical.append((x, 0, scale, 0, not logical, [(connector, mode_id, {})]))
        x += width
    bus.call_sync(NAME, "/org/gnome/Mutter/DisplayConfig", NAME, "ApplyMonitorsConfig",
                  GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, logical, {})), None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    print("ok")


if __name__ == "__main__":
    main()
