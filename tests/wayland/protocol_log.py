#!/usr/bin/env python3
"""Reads a client's WAYLAND_DEBUG=client log for the Wayland tests.

  protocol_log.py hidden LOG OUTPUT...
      For each output named (e.g. HEADLESS-2): whether the pointer entered the
      client's surface on that output (a layer surface, or a toplevel made
      full screen there), and whether the client then hid it
      (wl_pointer.set_cursor with no surface) before the pointer's next entry.
      Prints one "OUTPUT entered=yes|no hidden=yes|no" line each; the exit
      status is 1 unless every output was entered and the pointer hidden there.

  protocol_log.py presented LOG
      Whether each surface was handed a new frame (wl_surface.commit with a
      buffer attached) only once the compositor had answered the frame
      callback asked for with the frame before, or after that callback had
      gone unanswered for 100 ms. Prints one "surface N: F frames, E early"
      line each; the exit status is 1 if any frame came early or none came.

  protocol_log.py answered LOG MS
      How soon each surface took the frame the compositor asked for: for
      each frame callback answered, whether the surface was handed its next
      frame within MS milliseconds of the answer. A compositor that repaints
      on its own clock offers a frame with each answer, and one taken late
      misses its repaint. Prints "surface N: A answered, L taken later than
      MS ms, longest T ms" each; the exit status is 1 if more than a tenth
      were late, or none was answered.

  protocol_log.py titles LOG
      Whether each toplevel's title changed (xdg_toplevel.set_title) no more
      often than its surface was handed a frame, and never twice within 0.9 s.
      Prints "toplevel N: T titles, F frames, closest S s" each; the exit
      status is 1 if any broke that, or no title was set after the first.

  protocol_log.py buffers LOG
      For each surface that was handed a frame: its size as the compositor
      configured it, the buffer scale and viewport destination asked for, and
      the last buffer's size and format (wl_shm buffers, as Mesa's software
      path makes them). Prints "surface N output NAME: configured WxH scale S
      viewport WxH buffer WxH format F" each (- where not told).
"""
import re
import sys

CALL = re.compile(r"^\[[\d.: ]+\]\s*(->)?\s*(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")
STAMP = re.compile(r"^\[\s*([\d.]+)\]")
STALLED_MS = 100


def hidden(log, outputs):
    xdg_to_output = {}      # zxdg_output_v1 id -> wl_output id
    output_names = {}       # wl_output id -> name
    surface_output = {}     # wl_surface id -> wl_output id
    xdg_surface_of = {}     # xdg_surface id -> wl_surface id
    toplevel_of = {}        # xdg_toplevel id -> wl_surface id
    entered, hid = set(), set()
    pending = None          # the output whose surface the pointer last entered
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CALL.match(line.strip())
            if not m:
                continue
            request, interface, obj, name, args = m.group(1), m.group(2), m.group(3), m.group(4), m.group(5)
            if request and name == "get_xdg_output":
                ids = re.findall(r"@(\d+)", args)
                if len(ids) == 2:
                    xdg_to_output[ids[0]] = ids[1]
            elif not request and interface == "zxdg_output_v1" and name == "name":
                output_names[xdg_to_output.get(obj)] = args.strip('"')
            elif not request and interface == "wl_output" and name == "name":
                output_names[obj] = args.strip('"')
            elif request and name == "get_xdg_surface":
                kinds = dict(re.findall(r"(\w+)@(\d+)", args))
                if "xdg_surface" in kinds and "wl_surface" in kinds:
                    xdg_surface_of[kinds["xdg_surface"]] = kinds["wl_surface"]
            elif request and interface == "xdg_surface" and name == "get_toplevel":
                toplevel = re.search(r"xdg_toplevel@(\d+)", args)
                if toplevel and obj in xdg_surface_of:
                    toplevel_of[toplevel.group(1)] = xdg_surface_of[obj]
            elif request and interface == "xdg_toplevel" and name == "set_fullscreen":
                output = re.search(r"wl_output@(\d+)", args)
                if output and obj in toplevel_of:
                    surface_output[toplevel_of[obj]] = output.group(1)
            elif request and name in ("get_layer_surface",):
                ids = re.findall(r"(\w+)@(\d+)", args)
                kinds = dict(ids)
                if "wl_surface" in kinds and "wl_output" in kinds:
                    surface_output[kinds["wl_surface"]] = kinds["wl_output"]
            elif not request and interface == "wl_pointer" and name == "enter":
                surface = re.search(r"wl_surface@(\d+)", args)
                output = surface_output.get(surface.group(1)) if surface else None
                pending = output_names.get(output)
                if pending:
                    entered.add(pending)
            elif request and interface == "wl_pointer" and name == "set_cursor":
                if pending and re.match(r"\s*\d+,\s*nil,", args):
                    hid.add(pending)
    ok = True
    for output in outputs:
        e, h = output in entered, output in hid
        print(f"{output} entered={'yes' if e else 'no'} hidden={'yes' if h else 'no'}")
        ok = ok and e and h
    return 0 if ok else 1


def presented(log):
    # Ids come again once freed, so each frame callback asked for is a
    # ticket of its own: the id's current ticket is the one a done answers.
    ticket_of = {}    # wl_callback id -> its current ticket
    asked = {}        # ticket -> time asked
    answered = set()  # tickets whose done has come
    attached = set()  # surfaces with a buffer attached since their last commit
    latest = {}       # surface id -> the ticket asked for since its last frame
    before = {}       # surface id -> the ticket asked for with its last frame
    frames, early = {}, {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            m, t = CALL.match(line.strip()), STAMP.match(line.strip())
            if not m or not t:
                continue
            now = float(t.group(1))
            request, interface, obj, name, args = m.group(1), m.group(2), m.group(3), m.group(4), m.group(5)
            created = re.search(r"new id wl_callback@(\d+)", args) if request else None
            if created:
                ticket_of[created.group(1)] = len(asked)
                asked[len(asked)] = now
                if interface == "wl_surface" and name == "frame":
                    latest[obj] = ticket_of[created.group(1)]
            elif not request and interface == "wl_callback" and name == "done" and obj in ticket_of:
                answered.add(ticket_of[obj])
            elif request and interface == "wl_surface" and name == "attach" and not args.startswith("nil"):
                attached.add(obj)
            elif request and interface == "wl_surface" and name == "commit" and obj in attached:
                attached.discard(obj)
                last = before.get(obj)
                if last is not None and last not in answered and now - asked[last] < STALLED_MS:
                    early[obj] = early.get(obj, 0) + 1
                frames[obj] = frames.get(obj, 0) + 1
                if obj in latest:
                    before[obj] = latest.pop(obj)
    for surface in sorted(frames, key=int):
        print(f"surface {surface}: {frames[surface]} frames, {early.get(surface, 0)} early")
    return 0 if frames and not early else 1


def answered(log, within_ms):
    pending = {}   # wl_callback id -> its surface
    waiting = {}   # surface id -> when its callback was answered
    attached = set()
    counts, late, longest = {}, {}, {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for now, request, interface, obj, name, args in calls(f):
            created = re.search(r"new id wl_callback@(\d+)", args) if request else None
            if created and interface == "wl_surface" and name == "frame":
                pending[created.group(1)] = obj
            elif not request and interface == "wl_callback" and name == "done" and obj in pending:
                waiting[pending.pop(obj)] = now
            elif request and interface == "wl_surface" and name == "attach" and not args.startswith("nil"):
                attached.add(obj)
            elif request and interface == "wl_surface" and name == "commit" and obj in attached:
                attached.discard(obj)
                if obj in waiting:
                    gap = now - waiting.pop(obj)
                    counts[obj] = counts.get(obj, 0) + 1
                    longest[obj] = max(longest.get(obj, 0.0), gap)
                    if gap > within_ms:
                        late[obj] = late.get(obj, 0) + 1
    for surface in sorted(counts, key=int):
        print(f"surface {surface}: {counts[surface]} answered, {late.get(surface, 0)} taken later than "
              f"{within_ms:g} ms, longest {longest[surface]:.1f} ms")
    return 0 if counts and all(10 * late.get(k, 0) <= n for k, n in counts.items()) else 1


def calls(line_iter):
    """Yields (time in ms, request, interface, id, name, args) for each call."""
    for line in line_iter:
        m, t = CALL.match(line.strip()), STAMP.match(line.strip())
        if m and t:
            yield (float(t.group(1)),) + m.groups()


def titles(log):
    xdg_surface_of, surface_of = {}, {}
    attached, frames, titles_at = set(), {}, {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for now, request, interface, obj, name, args in calls(f):
            if request and name == "get_xdg_surface":
                kinds = dict(re.findall(r"(\w+)@(\d+)", args))
                xdg_surface_of[kinds.get("xdg_surface")] = kinds.get("wl_surface")
            elif request and interface == "xdg_surface" and name == "get_toplevel":
                toplevel = re.search(r"xdg_toplevel@(\d+)", args)
                surface_of[toplevel.group(1)] = xdg_surface_of.get(obj)
                frames[toplevel.group(1)] = 0
                titles_at[toplevel.group(1)] = []
            elif request and interface == "xdg_toplevel" and name == "set_title" and obj in titles_at:
                titles_at[obj].append(now)
            elif request and interface == "wl_surface" and name == "attach" and not args.startswith("nil"):
                attached.add(obj)
            elif request and interface == "wl_surface" and name == "commit" and obj in attached:
                attached.discard(obj)
                for toplevel, surface in surface_of.items():
                    if surface == obj:
                        frames[toplevel] += 1
    ok, changed = bool(titles_at), False
    for toplevel in sorted(titles_at, key=int):
        times = titles_at[toplevel]
        gaps = [(b - a) / 1000 for a, b in zip(times, times[1:])]  # the log's stamps are in ms
        closest = min(gaps) if gaps else None
        # The first title goes with the surface's creation, before any frame.
        too_many = len(times) - 1 > frames[toplevel]
        too_close = closest is not None and closest < 0.9
        changed = changed or len(times) > 1
        ok = ok and not too_many and not too_close
        shown = f"{closest:.3f}" if closest is not None else "-"
        print(f"toplevel {toplevel}: {len(times)} titles, {frames[toplevel]} frames, closest {shown} s")
    return 0 if ok and changed else 1


FORMATS = {"0": "ARGB8888", "1": "XRGB8888"}


def buffers(log):
    xdg_surface_of, surface_of_toplevel, surface_of_viewport = {}, {}, {}
    configured, scale, viewport, made, buffer_of = {}, {}, {}, {}, {}
    pending_size = {}
    xdg_to_output, output_names, output_of = {}, {}, {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for now, request, interface, obj, name, args in calls(f):
            if request and name == "get_xdg_output":
                ids = re.findall(r"@(\d+)", args)
                if len(ids) == 2:
                    xdg_to_output[ids[0]] = ids[1]
            elif not request and interface == "zxdg_output_v1" and name == "name":
                output_names[xdg_to_output.get(obj)] = args.strip('"')
            elif not request and interface == "wl_output" and name == "name":
                output_names[obj] = args.strip('"')
            elif request and interface == "xdg_toplevel" and name == "set_fullscreen":
                output = re.search(r"wl_output@(\d+)", args)
                if output:
                    output_of[surface_of_toplevel.get(obj)] = output.group(1)
            elif request and name == "get_xdg_surface":
                kinds = dict(re.findall(r"(\w+)@(\d+)", args))
                xdg_surface_of[kinds.get("xdg_surface")] = kinds.get("wl_surface")
            elif request and interface == "xdg_surface" and name == "get_toplevel":
                toplevel = re.search(r"xdg_toplevel@(\d+)", args)
                surface_of_toplevel[toplevel.group(1)] = xdg_surface_of.get(obj)
            elif not request and interface == "xdg_toplevel" and name == "configure":
                size = re.match(r"\s*(-?\d+),\s*(-?\d+)", args)
                if size:
                    pending_size[surface_of_toplevel.get(obj)] = f"{size.group(1)}x{size.group(2)}"
            elif not request and interface == "zwlr_layer_surface_v1" and name == "configure":
                size = re.match(r"\s*\d+,\s*(\d+),\s*(\d+)", args)
                if size:
                    pending_size[obj] = f"{size.group(1)}x{size.group(2)}"
            elif request and name == "get_layer_surface":
                kinds = dict(re.findall(r"(\w+)@(\d+)", args))
                surface_of_toplevel[kinds.get("zwlr_layer_surface_v1")] = kinds.get("wl_surface")
                output_of[kinds.get("wl_surface")] = kinds.get("wl_output")
            elif request and interface == "wl_surface" and name == "set_buffer_scale":
                scale[obj] = args.strip()
            elif request and name == "get_viewport":
                kinds = dict(re.findall(r"(\w+)@(\d+)", args))
                surface_of_viewport[kinds.get("wp_viewport")] = kinds.get("wl_surface")
            elif request and interface == "wp_viewport" and name == "set_destination":
                viewport[surface_of_viewport.get(obj)] = "x".join(a.strip() for a in args.split(","))
            elif request and interface == "wl_shm_pool" and name == "create_buffer":
                parts = re.match(r"\s*new id wl_buffer@(\d+),\s*\d+,\s*(\d+),\s*(\d+),\s*\d+,\s*(\d+)", args)
                if parts:
                    made[parts.group(1)] = (f"{parts.group(2)}x{parts.group(3)}", FORMATS.get(parts.group(4), parts.group(4)))
            elif request and interface == "wl_surface" and name == "attach":
                b = re.search(r"wl_buffer@(\d+)", args)
                if b and b.group(1) in made:
                    buffer_of[obj] = made[b.group(1)]
            elif request and interface == "wl_surface" and name == "commit":
                for key in list(pending_size):
                    surface = surface_of_toplevel.get(key, key)
                    if surface == obj or key == obj:
                        configured[obj] = pending_size.pop(key)
    for surface in sorted(buffer_of, key=int):
        size, fmt = buffer_of[surface]
        output = output_names.get(output_of.get(surface), "-")
        print(f"surface {surface} output {output}: configured {configured.get(surface, '-')} scale {scale.get(surface, '-')} "
              f"viewport {viewport.get(surface, '-')} buffer {size} format {fmt}")
    return 0 if buffer_of else 1


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] in ("presented", "titles", "buffers"):
        sys.exit({"presented": presented, "titles": titles, "buffers": buffers}[sys.argv[1]](sys.argv[2]))
    if len(sys.argv) == 4 and sys.argv[1] == "answered":
        sys.exit(answered(sys.argv[2], float(sys.argv[3])))
    if len(sys.argv) < 4 or sys.argv[1] != "hidden":
        raise SystemExit(__doc__)
    sys.exit(hidden(sys.argv[2], sys.argv[3:]))
