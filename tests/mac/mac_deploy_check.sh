#!/usr/bin/env bash
# Runs the install step's deployment script (cmake/MacDeploy.cmake) on a bundle made of empty
# files, with stand-ins for macdeployqt and codesign that write down how they were called:
# Qt is deployed into the bundle with the app library named, then every piece of code is
# signed inside out under the hardened runtime, the bundle last with the entitlements; a tool
# that fails, or a deployment that lacks a plugin the program needs, fails the installation.
#   mac_deploy_check.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/bin"
log="$scratch/calls.log"
# macdeployqt copies a framework and the plugins into the bundle, as the real tool does; all but
# the kind named in MACDEPLOYQT_SKIPS.
cat >"$scratch/bin/macdeployqt" <<'SH'
#!/usr/bin/env bash
echo "macdeployqt $*" >>"$CALLS_LOG"
[ -z "${MACDEPLOYQT_FAILS:-}" ] || exit 3
mkdir -p "$1/Contents/Frameworks/QtCore.framework/Versions/A"
touch "$1/Contents/Frameworks/QtCore.framework/Versions/A/QtCore"
for plugin in platforms/libqcocoa tls/libqopensslbackend imageformats/libqjpeg multimedia/libdarwinmediaplugin; do
  [ "${plugin%%/*}" = "${MACDEPLOYQT_SKIPS:-}" ] && continue
  mkdir -p "$1/Contents/PlugIns/${plugin%%/*}"
  touch "$1/Contents/PlugIns/$plugin.dylib"
done
SH
cat >"$scratch/bin/codesign" <<'SH'
#!/usr/bin/env bash
echo "codesign $*" >>"$CALLS_LOG"
[ -z "${CODESIGN_FAILS:-}" ] || exit 1
SH
chmod +x "$scratch/bin/macdeployqt" "$scratch/bin/codesign"

# run IDENTITY [ENV=VALUE...]: deploys into a fresh bundle; the exit code is the script's.
run() {
  local identity="$1"
  shift
  rm -rf "$scratch/Tamsorel.app" "$log"
  mkdir -p "$scratch/Tamsorel.app/Contents/MacOS" "$scratch/Tamsorel.app/Contents/Frameworks"
  touch "$scratch/Tamsorel.app/Contents/MacOS/Tamsorel" "$scratch/Tamsorel.app/Contents/Frameworks/libApp.dylib"
  touch "$log"
  env PATH="$scratch/bin:$PATH" CALLS_LOG="$log" "$@" \
    cmake -DTAMSOREL_BUNDLE="$scratch/Tamsorel.app" -DTAMSOREL_MACDEPLOYQT="$scratch/bin/macdeployqt" \
    "-DTAMSOREL_CODESIGN_IDENTITY=$identity" -DTAMSOREL_ENTITLEMENTS="$source_dir/host/mac/Tamsorel.entitlements" \
    -DTAMSOREL_APP_LIBRARY=libApp.dylib -P "$source_dir/cmake/MacDeploy.cmake" >"$scratch/out.log" 2>&1
}
line_of() { { grep -nF -- "$1" "$log" || true; } | head -n 1 | cut -d: -f1; }

app="$scratch/Tamsorel.app"
entitlements="--entitlements $source_dir/host/mac/Tamsorel.entitlements"
# identity | the timestamp option its signatures carry
while IFS='|' read -r identity timestamp; do
  run "$identity" || { cat "$scratch/out.log" >&2; fail "deploying for '$identity'"; }
  [ "$(line_of "macdeployqt $app -verbose=1 -always-overwrite -executable=$app/Contents/Frameworks/libApp.dylib")" = 1 ] ||
    fail "macdeployqt is not run first on the bundle with the app library: $(cat "$log")"
  sign="codesign --force --options runtime $timestamp --sign $identity"
  plugin="$(line_of "$sign $app/Contents/PlugIns/platforms/libqcocoa.dylib")"
  library="$(line_of "$sign $app/Contents/Frameworks/libApp.dylib")"
  framework="$(line_of "$sign $app/Contents/Frameworks/QtCore.framework")"
  bundle="$(line_of "$sign $entitlements $app")"
  verify="$(line_of "codesign --verify --deep --strict $app")"
  [ -n "$plugin" ] && [ -n "$library" ] && [ -n "$framework" ] && [ -n "$bundle" ] && [ -n "$verify" ] ||
    fail "a piece of the bundle is not signed as '$identity' with $timestamp: $(cat "$log")"
  [ "$plugin" -lt "$bundle" ] && [ "$library" -lt "$bundle" ] && [ "$framework" -lt "$bundle" ] && [ "$bundle" -lt "$verify" ] ||
    fail "not signed inside out: $(cat "$log")"
  ! grep -q "QtCore.framework/Versions" "$log" || fail "the library inside a framework is signed on its own"
  [ "$(grep -c -- "--entitlements" "$log")" = 1 ] || fail "the entitlements are given to more than the bundle"
done <<'CASES'
-|--timestamp=none
Developer ID Application: Tamsorel (TEAMID1234)|--timestamp
CASES

# A tool that fails fails the installation, and nothing is signed after a failed deployment.
run - MACDEPLOYQT_FAILS=1 && fail "a failed macdeployqt is reported as success"
! grep -q '^codesign' "$log" || fail "signed after a failed macdeployqt"
run - CODESIGN_FAILS=1 && fail "a failed signature is reported as success"
for kind in platforms tls imageformats multimedia; do
  run - MACDEPLOYQT_SKIPS=$kind && fail "a bundle without $kind plugins is reported as success"
  grep -q "no $kind plugin" "$scratch/out.log" || fail "a missing $kind plugin is not explained"
  ! grep -q '^codesign' "$log" || fail "signed a bundle without $kind plugins"
done
rm -f "$scratch/bin/macdeployqt"
run - && fail "a missing macdeployqt is reported as success"
grep -q "macdeployqt was not found" "$scratch/out.log" || fail "a missing macdeployqt is not explained"
echo "macOS deployment and signing OK"
