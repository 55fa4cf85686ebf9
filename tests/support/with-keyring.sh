#!/usr/bin/env bash
# Runs a test inside a private D-Bus session with an unlocked gnome-keyring Secret Service,
# in throwaway HOME and XDG_RUNTIME_DIR folders. Without the tools, the test runs as it is
# and skips its keychain cases.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  exec "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/home" "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export TAMSOREL_TEST_KEYRING=1
dbus-run-session -- bash -c '
  printf "test-keyring\n" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  "$@"
' keyring "$@"
