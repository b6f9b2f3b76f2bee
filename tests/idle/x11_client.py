"""An X11 client of the kind a video player is, for the idle tests: a mapped
window (whose id it prints) and the server's screen saver suspended or not.
Commands on stdin, one a line, each answered "ok": window (-> "ok ID"), suspend, resume; it ends at
end of input, its suspension with it (the server's own doing)."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
xss = ctypes.CDLL("libXss.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [
    ctypes.c_ulong] * 2
for name in ("XMapWindow",):
    getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xss.XScreenSaverSuspend.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    print("no display", flush=True)
    sys.exit(1)
window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0)
x11.XMapWindow(display, window)
x11.XSync(display, 0)
print("ready", flush=True)
for line in sys.stdin:
    command = line.strip()
    if command == "window":
        print("ok 0x%x" % window, flush=True)
    elif command in ("suspend", "resume"):
        xss.XScreenSaverSuspend(display, 1 if command == "suspend" else 0)
        x11.XSync(display, 0)
        print("ok", flush=True)
    else:
        print("unknown " + command, flush=True)
