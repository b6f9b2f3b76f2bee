#!/usr/bin/env python3
"""A stand-in for GNOME's session manager on a private session bus: it owns
org.gnome.SessionManager and answers IsInhibited for the idle flag (8) as
told on stdin, one line "inhibit" or "release" at a time (answering "ok")."""
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.SessionManager"
XML = """<node><interface name="org.gnome.SessionManager">
<method name="IsInhibited"><arg type="u" name="flags" direction="in"/>
<arg type="b" name="is_inhibited" direction="out"/></method></interface></node>"""
inhibited = False


def call(_bus, _sender, _path, _interface, method, parameters, invocation):
    if method == "IsInhibited":
        invocation.return_value(GLib.Variant("(b)", (inhibited and bool(parameters.unpack()[0] & 8),)))


def command(channel, _condition):
    global inhibited
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    inhibited = line.strip() == "inhibit"
    print("ok", flush=True)
    return True


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/gnome/SessionManager", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
if owned.unpack()[0] != 1:
    sys.exit("cannot own " + NAME)
print("ready", flush=True)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
