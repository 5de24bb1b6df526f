#!/usr/bin/env bash
# The installed files and the Debian package: desktop entry and AppStream data validate, the
# icons are there at every size, the package's dependencies were computed, lintian finds no
# error, and the program unpacked from the package finds its sounds and renders a preview.
#   tests/package/package_test.sh BUILD_DIR
set -euo pipefail
BUILD=$(realpath "$1")
ID=org.dramwell.Dramwell
SCRATCH=$(mktemp -d /tmp/dramwell-package-test-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. What `cmake --install` puts under /usr.
DESTDIR=$SCRATCH/dest cmake --install "$BUILD" --prefix /usr >/dev/null
SHARE=$SCRATCH/dest/usr/share
[ -x "$SCRATCH/dest/usr/bin/dramwell" ] || fail "no usr/bin/dramwell"
desktop-file-validate "$SHARE/applications/$ID.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$SHARE/metainfo/$ID.metainfo.xml" || fail "AppStream data"
for size in 16 22 24 32 48 64 128 256; do
  png=$SHARE/icons/hicolor/${size}x${size}/apps/$ID.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png"
done
grep -q '<svg' "$SHARE/icons/hicolor/scalable/apps/$ID.svg" || fail "scalable icon"
for sound in ps2_startup shield_recharge xbox_startup; do
  [ -s "$SHARE/dramwell/Brimlet_Brimlet.bundle/$sound.mp3" ] || fail "sound $sound"
done

# 2. The package.
(cd "$BUILD" && rm -f dramwell_*.deb && cpack -G DEB >/dev/null) || fail "cpack"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
DEB=$BUILD/dramwell_${version}_amd64.deb
[ -f "$DEB" ] || fail "no $DEB"
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libc6 libqt6core6 libqt6widgets6 libqt6multimedia6 libcurl4 qt6-qpa-plugins; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[[ $(dpkg-deb -f "$DEB" Recommends) == *qt6-wayland* ]] || fail "qt6-wayland not recommended"
lint=$(lintian --no-tag-display-limit "$DEB" 2>/dev/null || true)
echo "$lint"
if grep -q '^E:' <<<"$lint"; then fail "lintian reports errors"; fi

# 3. The program as the package has it, its data found through XDG_DATA_DIRS.
dpkg-deb -x "$DEB" "$SCRATCH/unpacked"
mkdir -p "$SCRATCH/home"
run() {
  env -i HOME="$SCRATCH/home" PATH=/usr/bin:/bin XDG_DATA_DIRS="$SCRATCH/unpacked/usr/share" \
    "$SCRATCH/unpacked/usr/bin/dramwell" "$@"
}
help=$(run --help)
want="sounds:   $SCRATCH/unpacked/usr/share/dramwell/Brimlet_Brimlet.bundle"
grep -qF "$want" <<<"$help" || fail "sounds not found: $help"
run --render "$SCRATCH/preview.png" --theme noir
[ "$(identify -format '%m' "$SCRATCH/preview.png")" = PNG ] || fail "no preview"
echo "package test passed: $(basename "$DEB")"
