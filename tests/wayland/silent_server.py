#!/usr/bin/env python3
"""A display server that hangs: it listens on a Unix socket, accepts every
connection, reads what comes and never answers.

  silent_server.py PATH    prints "ready" once it listens; runs until killed
"""
import os
import selectors
import socket
import sys

if len(sys.argv) != 2:
    raise SystemExit(__doc__)
path = sys.argv[1]
if os.path.exists(path):
    os.unlink(path)
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(path)
listener.listen(16)
print("ready", flush=True)
watched = selectors.DefaultSelector()
watched.register(listener, selectors.EVENT_READ)
while True:
    for key, _ in watched.select():
        if key.fileobj is listener:
            connection, _ = listener.accept()
            watched.register(connection, selectors.EVENT_READ)
        elif not key.fileobj.recv(4096):
            watched.unregister(key.fileobj)
            key.fileobj.close()
