#!/usr/bin/env bash
# Runs a test on its own X server (Xvfb) with Qt's X11 platform, for what the offscreen
# platform cannot show (window activation, focus at start-up). Without Xvfb, the test runs as
# it is and skips.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# Xvfb picks a free display and writes its number to the given descriptor.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$scratch/display")"
export QT_QPA_PLATFORM=xcb
"$@"
