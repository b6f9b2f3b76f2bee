#!/usr/bin/env python3
"""A virtual keyboard, pointer and touchscreen of GNOME's compositor
(org.gnome.Mutter.RemoteDesktop), held for as long as this runs: the compositor
ends a remote-desktop session when the client that made it leaves the bus. Reads
one command a line from stdin and answers "ok" and the command once the compositor has it:
  KEYSYM[+KEYSYM...]   keysyms (hex or decimal) pressed in order and released
                       in reverse: "0xffe9+0xff09" is Alt+Tab
  button CODE          an evdev button (272 the left one) pressed and released
  move DX DY           the pointer moved by (DX, DY)
  at X Y               the pointer to (X, Y) of the monitor named by
                       --monitor CONNECTOR, whose screen cast (which needs a
                       PipeWire daemon) gives touches and such moves their place
  tap X Y              a touch down and up at (X, Y) of that monitor"""
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.RemoteDesktop"


def record_monitor(bus, session, connector):
    """A screen cast of CONNECTOR tied to the remote-desktop SESSION: its stream."""
    cast = "org.gnome.Mutter.ScreenCast"
    session_id = bus.call_sync(NAME, session, "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", (NAME + ".Session", "SessionId")), GLib.VariantType("(v)"),
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    options = {"remote-desktop-session-id": GLib.Variant("s", session_id)}
    cast_session = bus.call_sync(cast, "/org/gnome/Mutter/ScreenCast", cast, "CreateSession",
                                 GLib.Variant("(a{sv})", (options,)), GLib.VariantType("(o)"),
                                 Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    return bus.call_sync(cast, cast_session, cast + ".Session", "RecordMonitor",
                         GLib.Variant("(sa{sv})", (connector, {})), GLib.VariantType("(o)"),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(NAME, "/org/gnome/Mutter/RemoteDesktop", NAME, "CreateSession", None,
                          GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 5000, None)
    session = reply.unpack()[0]
    stream = None
    if len(sys.argv) == 3 and sys.argv[1] == "--monitor":
        stream = record_monitor(bus, session, sys.argv[2])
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
        elif words[0] == "tap" and stream:
            notify("NotifyTouchDown", "(sudd)", stream, 0, float(words[1]), float(words[2]))
            notify("NotifyTouchUp", "(u)", 0)
        elif words[0] == "at" and stream:
            notify("NotifyPointerMotionAbsolute", "(sdd)", stream, float(words[1]), float(words[2]))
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
