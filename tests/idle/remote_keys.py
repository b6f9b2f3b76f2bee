#!/usr/bin/env python3
"""A virtual keyboard of GNOME's compositor (org.gnome.Mutter.RemoteDesktop),
held for as long as this runs: the compositor ends a remote-desktop session
when the client that made it leaves the bus. Reads one keysym a line (hex or
decimal) from stdin, presses and releases it, and answers "ok KEYSYM"."""
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(NAME, "/org/gnome/Mutter/RemoteDesktop", NAME, "CreateSession", None,
                          GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 5000, None)
    session = reply.unpack()[0]
    bus.call_sync(NAME, session, NAME + ".Session", "Start", None, None, Gio.DBusCallFlags.NONE, 5000, None)
    print("ready", flush=True)
    for line in sys.stdin:
        keysym = int(line.strip(), 0)
        for pressed in (True, False):
            bus.call_sync(NAME, session, NAME + ".Session", "NotifyKeyboardKeysym",
                          GLib.Variant("(ub)", (keysym, pressed)), None, Gio.DBusCallFlags.NONE, 5000, None)
        print("ok", hex(keysym), flush=True)


if __name__ == "__main__":
    main()
