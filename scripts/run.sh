#!/usr/bin/env bash
# Builds the saver and runs it full screen on your display. With no display,
# runs it for a few seconds on a private Xvfb instead, saves a screenshot to
# sparks-screenshot.png, prints the status line from the window's title, and
# ends it with a key press as a user would. Every step that fails says so, and
# the script then exits non-zero.
set -uo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "run: $*" >&2
  exit 1
}

# Only what building and running the saver needs; the tests are not built.
scripts/deps.sh run || fail "installing the dependencies failed"
# The program is build/sparks, in the tree the tests use too. A first
# configuration leaves the tests out, as their tools are not installed here;
# scripts/test.sh turns them on in the same tree.
testing=()
[ -f build/CMakeCache.txt ] || testing=(-DBUILD_TESTING=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}" >/dev/null ||
  fail "configuring the build failed"
cmake --build build -j"$(nproc)" --target sparks || fail "building sparks failed"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/sparks /S
fi

echo "No display: running on a private Xvfb for a few seconds."
scripts/with-xvfb.sh bash -c '
  status=0
  step_failed() { echo "run: $*" >&2; status=1; }

  build/sparks /S &
  saver=$!
  sleep 5
  kill -0 "$saver" 2>/dev/null || { wait "$saver"; echo "run: sparks ended early with status $?" >&2; exit 1; }

  shot=$(mktemp /tmp/sparks-screenshot.XXXXXX.xwd)
  if ! xwd -root -silent >"$shot"; then
    step_failed "the screenshot failed (xwd)"
  elif ! python3 scripts/xwd-to-png.py "$shot" sparks-screenshot.png; then
    step_failed "converting the screenshot to PNG failed"
  else
    echo "Screenshot: $(pwd)/sparks-screenshot.png"
  fi
  rm -f "$shot"

  window=$(xdotool search --onlyvisible --name "," | head -n 1)
  if [ -n "$window" ]; then
    echo "Status line (fps,level,particles): $(xdotool getwindowname "$window")"
  else
    step_failed "no window with a status line was found"
  fi

  xdotool key a || step_failed "sending a key press failed (xdotool)"
  for _ in $(seq 30); do kill -0 "$saver" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$saver" 2>/dev/null; then
    kill "$saver"
    step_failed "sparks did not end on a key press"
  fi
  wait "$saver"
  ended=$?
  echo "sparks ended with status $ended"
  [ "$ended" -eq 0 ] || step_failed "sparks ended with status $ended"
  exit $status
' || fail "the run on Xvfb failed"
