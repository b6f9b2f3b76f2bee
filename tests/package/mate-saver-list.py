#!/usr/bin/python3
"""Lists the savers MATE's daemon offers, as it finds them: MATE's own menu
library reading its menu mate-screensavers.menu (from mate-screensaver-common)
in the desktop MATE, one desktop file id a line. Run it with XDG_DATA_DIRS
naming the folders to search. Usage: mate-saver-list.py
"""
import os
import sys

import gi

gi.require_version("MateMenu", "2.0")
from gi.repository import MateMenu  # noqa: E402

os.environ["XDG_CURRENT_DESKTOP"] = "MATE"
tree = MateMenu.Tree.new("mate-screensavers.menu", MateMenu.TreeFlags.NONE)
if not tree.load_sync():
    sys.exit("mate-saver-list: mate-screensavers.menu does not load (is mate-screensaver-common installed?)")


def walk(directory):
    it = directory.iter()
    while True:
        kind = it.next()
        if kind == MateMenu.TreeItemType.INVALID:
            return
        if kind == MateMenu.TreeItemType.ENTRY:
            entry = it.get_entry()
            print("%s|%s" % (entry.get_desktop_file_id(), entry.get_app_info().get_commandline()))
        elif kind == MateMenu.TreeItemType.DIRECTORY:
            walk(it.get_directory())


walk(tree.get_root_directory())
