#!/usr/bin/env bash
# Builds the Debian package from a finished build folder and checks what an installation
# gets: the program and its private library (found through the executable's run path), the
# desktop entry, the icons and the AppStream metadata, each accepted by its validator, and the
# package's dependencies. Also checks the macOS bundle's property lists, which are only built
# on macOS, for well-formedness and the exact set of entitlements.
#   deb_package_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(find "$scratch/out" -maxdepth 1 -name 'tamsorel_*.deb' | head -n 1)"
[ -n "$deb" ] || fail "no .deb made"

id=com.tamsorel.Tamsorel
contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
expect=(./usr/bin/tamsorel ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml)
for size in 16 24 32 48 64 128 256; do
  expect+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for path in "${expect[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -qE '^\./usr/lib/[^ ]*tamsorel/libApp\.so' <<<"$contents" || fail "the package lacks the app library"
if grep -qE '^\./usr/(include|lib/cmake)|_test$|devservice' <<<"$contents"; then
  fail "the package holds files that are not the program's"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqt6multimedia6 libgstreamer1.0-0 qt6keychain libsimdjson gstreamer1.0-plugins-base \
              gstreamer1.0-plugins-good; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"

dpkg-deb -x "$deb" "$scratch/root"
# The installed program finds its own library where it was installed, not in the build folder.
resolved="$(ldd "$scratch/root/usr/bin/tamsorel" | awk '/libApp\.so/ {print $3}')"
[ -n "$resolved" ] && resolved="$(realpath "$resolved")"
case "$resolved" in
  "$scratch/root/usr/lib/"*tamsorel/libApp.so*) ;;
  *) fail "the installed program loads its library from '$resolved'" ;;
esac
desktop-file-validate "$scratch/root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

python3 - "$source/host/mac/Info.plist.in" "$source/host/mac/Tamsorel.entitlements" <<'PY' || fail "macOS property lists"
import plistlib, sys
info = plistlib.load(open(sys.argv[1], "rb"))
for key in ("CFBundleIdentifier", "CFBundleName", "CFBundleShortVersionString", "CFBundleIconFile",
            "LSMinimumSystemVersion", "CFBundleExecutable"):
    assert info.get(key), key
entitlements = plistlib.load(open(sys.argv[2], "rb"))
expected = {
    "com.apple.security.app-sandbox": True,
    "com.apple.security.cs.allow-jit": True,
    "com.apple.security.cs.allow-unsigned-executable-memory": True,
    "com.apple.security.files.user-selected.read-write": True,
    "com.apple.security.network.client": True,
    "com.apple.security.temporary-exception.files.absolute-path.read-only":
        ["/usr/bin/afplay", "/System/Library/Frameworks/"],
}
assert entitlements == expected, entitlements
PY
echo "package and metadata OK: $(basename "$deb")"
