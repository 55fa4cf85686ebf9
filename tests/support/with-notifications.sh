#!/usr/bin/env bash
# Runs a test inside a private D-Bus session (without on-demand services) on its own X server,
# in throwaway HOME and XDG folders; the test starts and stops the notification server itself.
# Without the tools, the test runs as it is and skips its notification cases.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! command -v dbus-run-session >/dev/null || ! command -v Xvfb >/dev/null || ! command -v dunst >/dev/null; then
  exec "$@"
fi
scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 0700 "$scratch/home" "$scratch/runtime" "$scratch/config"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
# Xvfb picks a free display and writes its number to the given descriptor.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$scratch/display")"
export TAMSOREL_TEST_NOTIFICATIONS=1
dbus-run-session --config-file="$here/private-session-bus.conf" -- "$@"
