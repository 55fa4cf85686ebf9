#!/usr/bin/env bash
# Runs a test inside a private D-Bus session bus that starts no service on demand and dies with
# the test. Without dbus-run-session the test runs as it is and skips its bus cases.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! command -v dbus-run-session >/dev/null; then
  exec "$@"
fi
export TAMSOREL_TEST_SESSION_BUS=1
exec dbus-run-session --config-file="$here/private-session-bus.conf" -- "$@"
