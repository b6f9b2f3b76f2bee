#!/usr/bin/env python3
"""A virtual keyboard of GNOME's compositor (org.gnome.Mutter.RemoteDesktop),
held for as long as this runs: the compositor ends a remote-desktop session
when the client that made it leaves the bus. Reads one command a line from
stdin and answers "ok" and the command once the compositor has it:
  KEYSYM[+KEYSYM...]   keysyms (hex or decimal) pressed in order and released
                       in reverse: "0xffe9+0xff09" is Alt+Tab
  button CODE          an evdev button (272 the left one) pressed and released
  move DX DY           the pointer moved by (DX, DY)"""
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

    def notify(method, signature, *values):
        bus.call_sync(NAME, session, NAME + ".Session", method, GLib.Variant(signature, values), None,
                      Gio.DBusCallFlags.NONE, 5000, None)

    for line in sys.stdin:
        words = line.split()
        if words[0] == "button":
            for pressed in (True, False):
                notify("NotifyPointerButton", "(ib)", int(words[1], 0), pressed)
        elif words[0] == "move":
            notify("NotifyPointerMotionRelative", "(dd)", float(words[1]), float(words[2]))
        else:
            keysyms = [int(k, 0) for k in words[0].split("+")]
            for keysym in keysyms:
                notify("NotifyKeyboardKeysym", "(ub)", keysym, True)
            for keysym in reversed(keysyms):
                notify("NotifyKeyboardKeysym", "(ub)", keysym, False)
        print("ok", " ".join(words), flush=True)


if __name__ == "__main__":
    main()
