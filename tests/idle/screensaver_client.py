"""A client of org.freedesktop.ScreenSaver, as a browser or a player is, for
the idle tests; or, with --own, a stand-in desktop daemon that owns the name.
Commands on stdin, one a line, each answered on one line: inhibit APP REASON
(-> "ok COOKIE"), uninhibit COOKIE, simulate, active (-> "ok true|false"),
time (-> "ok SECONDS"), changes (-> "ok" and the ActiveChanged values seen,
space-separated), owner (-> "ok" and the name's owner, "-" if none), name
(-> "ok" and its own unique name). It ends at end of input, or on SIGKILL
without a word, as a crashed player does."""
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.ScreenSaver"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
changes = []
bus.signal_subscribe(None, NAME, "ActiveChanged", "/ScreenSaver", None, Gio.DBusSignalFlags.NONE,
                     lambda *a: changes.append("true" if a[5].unpack()[0] else "false"))


def call(method, args=None, reply=None):
    return bus.call_sync(NAME, "/ScreenSaver", NAME, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NO_AUTO_START, 5000, None)


def owner():
    try:
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", GLib.Variant("(s)", (NAME,)), None, 0, 5000, None).unpack()[0]
    except GLib.Error:
        return "-"


def answer(line):
    words = line.split()
    if not words:
        return "error empty"
    try:
        if words[0] == "inhibit":
            return "ok %d" % call("Inhibit", GLib.Variant("(ss)", (words[1], " ".join(words[2:]))), "(u)").unpack()[0]
        if words[0] == "uninhibit":
            call("UnInhibit", GLib.Variant("(u)", (int(words[1]),)))
            return "ok"
        if words[0] == "simulate":
            call("SimulateUserActivity")
            return "ok"
        if words[0] == "active":
            return "ok " + ("true" if call("GetActive", None, "(b)").unpack()[0] else "false")
        if words[0] == "time":
            return "ok %d" % call("GetActiveTime", None, "(u)").unpack()[0]
        if words[0] == "changes":
            return " ".join(["ok"] + changes)
        if words[0] == "owner":
            return "ok " + owner()
        if words[0] == "name":
            return "ok " + bus.get_unique_name()
    except GLib.Error as error:
        return "error " + error.message
    return "error unknown " + words[0]


loop = GLib.MainLoop()


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    print(answer(line), flush=True)
    return True


if "--own" in sys.argv:
    # A desktop's daemon: it owns the name and keeps it.
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, None, None)
    while owner() != bus.get_unique_name():
        GLib.MainContext.default().iteration(True)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN |
                  GLib.IOCondition.HUP, on_input)
print("ready", flush=True)
loop.run()
