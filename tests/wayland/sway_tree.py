#!/usr/bin/env python3
"""Reads sway's IPC answers (JSON on stdin) for the Wayland tests.

  sway_tree.py views APP_ID     from get_tree: "outputs=N views=N covered=N"
      and "OUTPUT=V/H" per output (its visible and hidden views of APP_ID);
      an output is covered when exactly one view of APP_ID shows on it
  sway_tree.py at OUTPUT        from get_outputs: "at X Y W H", the middle of
      OUTPUT in the layout's box, for the virtual pointer's absolute move
  sway_tree.py focused -        from get_tree: the focused node's app_id (or
      its name, where it has none)
"""
import json
import sys


def views_on(node, app_id):
    found = []
    if node.get("app_id") == app_id:
        found.append(node)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found += views_on(child, app_id)
    return found


def views(tree, app_id):
    outputs = [o for o in tree.get("nodes", []) if o.get("type") == "output" and o.get("name") != "__i3"]
    total = covered = 0
    lines = []
    for output in outputs:
        found = views_on(output, app_id)
        shown = sum(1 for v in found if v.get("visible"))
        total += len(found)
        covered += 1 if shown == 1 else 0
        lines.append(f"{output['name']}={shown}/{len(found) - shown}")
    # A view of a gone output that sway parked elsewhere counts here as well.
    scratch = [o for o in tree.get("nodes", []) if o.get("name") == "__i3"]
    total += sum(len(views_on(o, app_id)) for o in scratch)
    print(f"outputs={len(outputs)} views={total} covered={covered} " + " ".join(lines))


def at(outputs, name):
    active = [o for o in outputs if o.get("active")]
    left = min(o["rect"]["x"] for o in active)
    top = min(o["rect"]["y"] for o in active)
    right = max(o["rect"]["x"] + o["rect"]["width"] for o in active)
    bottom = max(o["rect"]["y"] + o["rect"]["height"] for o in active)
    target = next(o for o in active if o["name"] == name)["rect"]
    x = target["x"] + target["width"] // 2 - left
    y = target["y"] + target["height"] // 2 - top
    print(f"at {x} {y} {right - left} {bottom - top}")


def focused(node, _):
    if node.get("focused"):
        print(node.get("app_id") or node.get("name"))
        return True
    return any(focused(child, _) for child in node.get("nodes", []) + node.get("floating_nodes", []))


if __name__ == "__main__":
    commands = {"views": views, "at": at, "focused": focused}
    if len(sys.argv) != 3 or sys.argv[1] not in commands:
        raise SystemExit(__doc__)
    commands[sys.argv[1]](json.load(sys.stdin), sys.argv[2])
