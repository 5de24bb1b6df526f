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
# The desktop modes are a private module; the program itself starts without Qt or libcurl.
ls "$SCRATCH"/dest/usr/lib/*/dramwell/libdramwell-desktop.so >/dev/null || fail "no desktop part"
# The status line's part loads the bus and the network, and nothing of the desktop.
status_part=$(ls "$SCRATCH"/dest/usr/lib/*/dramwell/libdramwell-status.so) || fail "no status part"
if readelf -d "$status_part" | grep NEEDED | grep -qE 'libQt6(Widgets|Gui|Multimedia)'; then
  fail "the status part loads the desktop's libraries"
fi
needed=$(readelf -d "$SCRATCH/dest/usr/bin/dramwell" | grep NEEDED)
if grep -qE 'libQt6|libcurl' <<<"$needed"; then fail "the program links Qt or libcurl: $needed"; fi
desktop-file-validate "$SHARE/applications/$ID.desktop" || fail "desktop entry"
appstreamcli validate --pedantic --no-net "$SHARE/metainfo/$ID.metainfo.xml" || fail "AppStream data"
for size in 16 22 24 32 48 64 128 256; do
  png=$SHARE/icons/hicolor/${size}x${size}/apps/$ID.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png"
done
grep -q '<svg' "$SHARE/icons/hicolor/scalable/apps/$ID.svg" || fail "scalable icon"
for sound in ps2_startup shield_recharge xbox_startup; do
  [ -s "$SHARE/dramwell/Brimlet_Brimlet.bundle/$sound.mp3" ] || fail "sound $sound"
done

# The manual page and --help are one text: the page, as man shows it, holds the help line for
# line, and names the files, the environment, the exit statuses and the status bar examples.
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$SCRATCH/dest/usr/share/man/man1/dramwell.1.gz" 2>&1) ||
  fail "man cannot show the page: $page"
shown=$(awk '/What dramwell --help prints:/ {on = 1; getline; next} /^FILES$/ {on = 0} on' <<<"$page" |
  sed -e 's/^       //' -e '$!b' -e '/^$/d')
usage=$(env -i HOME="$SCRATCH" "$SCRATCH/dest/usr/bin/dramwell" --help | sed '/^Files:$/,$d' |
  sed -e '$!b' -e '/^$/d')
diff <(echo "$usage") <(echo "$shown") || fail "the manual page and --help differ"
for section in FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -q "^$section\$" <<<"$page" || fail "the manual page has no $section"
done
for text in settings.json last-crash.txt org.dramwell.Dramwell.desktop custom/dramwell \
    module/dramwell i3blocks statusLine; do
  grep -qF "$text" <<<"$page" || fail "the manual page does not name $text"
done
gzip -l "$SCRATCH/dest/usr/share/man/man1/dramwell.1.gz" >/dev/null || fail "page not gzipped"
[ -s "$SCRATCH/dest/usr/share/doc/dramwell/copyright" ] || fail "no copyright file"
grep -q '^License: MIT$' "$SCRATCH/dest/usr/share/doc/dramwell/copyright" || fail "copyright: not MIT"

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
# No error and no warning. Tags that cannot apply to a package built here would be suppressed by
# name, each with its reason; none is needed today.
SUPPRESSED=()
lint=$(lintian --tag-display-limit 0 ${SUPPRESSED[@]+--suppress-tags "$(IFS=,; echo "${SUPPRESSED[*]}")"} \
  "$DEB" 2>/dev/null || true)
echo "$lint"
if grep -q '^[EW]:' <<<"$lint"; then fail "lintian reports errors or warnings"; fi
[ "$(dpkg-deb -f "$DEB" Package)" = dramwell ] || fail "package name"
contents=$(dpkg-deb -c "$DEB")
grep -q ' ./usr/share/man/man1/dramwell.1.gz$' <<<"$contents" || fail "no manual page in the package"

# 3. The program as the package has it, its data found through XDG_DATA_DIRS.
dpkg-deb -x "$DEB" "$SCRATCH/unpacked"
mkdir -p "$SCRATCH/home"
run() {
  env -i HOME="$SCRATCH/home" PATH=/usr/bin:/bin XDG_DATA_DIRS="$SCRATCH/unpacked/usr/share" \
    "$SCRATCH/unpacked/usr/bin/dramwell" "$@"
}
help=$(run --help)
want="sounds:      $SCRATCH/unpacked/usr/share/dramwell/Brimlet_Brimlet.bundle"
grep -qF "$want" <<<"$help" || fail "sounds not found: $help"
run --render "$SCRATCH/preview.png" --theme noir
[ "$(identify -format '%m' "$SCRATCH/preview.png")" = PNG ] || fail "no preview"
echo "package test passed: $(basename "$DEB")"
