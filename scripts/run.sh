#!/usr/bin/env bash
# Builds the saver and runs it full screen on your display. With no display,
# runs it for a few seconds on a private Xvfb instead, saves a screenshot to
# sparks-screenshot.png, prints the status line from the window's title, and
# ends it with a key press as a user would.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build -j"$(nproc)" --target sparks || exit 1

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/sparks /S
fi

echo "No display: running on a private Xvfb for a few seconds."
exec tests/integration/with-xvfb.sh bash -c '
  build/sparks /S &
  saver=$!
  sleep 5
  xwd -root -silent > /tmp/sparks-screenshot.xwd
  python3 scripts/xwd-to-png.py /tmp/sparks-screenshot.xwd sparks-screenshot.png && rm -f /tmp/sparks-screenshot.xwd
  echo "Screenshot: $(pwd)/sparks-screenshot.png"
  window=$(xdotool search --onlyvisible --name "," | head -n 1)
  [ -n "$window" ] && echo "Status line (fps,level,particles): $(xdotool getwindowname "$window")"
  xdotool key a
  wait $saver
  echo "sparks ended with status $?"
'
