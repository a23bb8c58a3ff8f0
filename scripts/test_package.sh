#!/usr/bin/env bash
# The Debian source package: built by dpkg-buildpackage from a copy of the tree, passed by lintian's
# pedantic run, its files in the games layout with the libraries it needs, and the program unpacked
# from it started on a virtual display from another folder, showing its title screen. With --twice
# the package is built a second time in the same tree (after its clean step) and the two are
# compared: the same file list, and whether they are the same bytes.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/virtual_display.sh
native=${KLONVARA_PACKAGE_NATIVE_BUILD:-build/test}   # its headless runner says where world points land
twice=0
case "${1:-}" in
  "") ;;
  --twice) twice=1 ;;
  *) echo "usage: test_package.sh [--twice]" >&2; exit 2 ;;
esac
version=$(sed -n '1s/^klonvara (\([^)]*\)) .*/\1/p' debian/changelog)
arch=$(dpkg --print-architecture)

fail() {
  echo "package: FAILED: $*" >&2
  [ -n "${game_log:-}" ] && [ -s "$game_log" ] && sed 's/^/  game: /' "$game_log" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  stop_programs "$game_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# --- the package, from a copy of the tree: every file git knows of, as a fresh clone has them ------------
source_tree="$work/klonvara-$version"
mkdir -p "$source_tree"
git ls-files -z --cached --others --exclude-standard | tar -cf - --null -T - | tar -xf - -C "$source_tree"
[ -f "$source_tree/debian/rules" ] || fail "the copy of the tree has no debian/rules"

# build_package OUT: dpkg-buildpackage -us -uc in the copy, its products moved into OUT.
build_package() {
  mkdir -p "$1"
  (cd "$source_tree" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc) >"$1/build.log" 2>&1 ||
    { tail -n 40 "$1/build.log" >&2; fail "dpkg-buildpackage -us -uc failed (the last lines above)"; }
  mv "$work"/klonvara_"$version"* "$work"/klonvara-dbgsym_"$version"* "$1/"
}
build_package "$work/first"
deb="$work/first/klonvara_${version}_${arch}.deb"
changes="$work/first/klonvara_${version}_${arch}.changes"
[ -f "$deb" ] || fail "dpkg-buildpackage made no klonvara_${version}_${arch}.deb"
echo "package: dpkg-buildpackage -us -uc made $(cd "$work/first" && ls *.deb *.dsc | tr '\n' ' ')"

# --- lintian, pedantic, over the source and the binary packages -------------------------------------------
lintian --pedantic --display-info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in the packages (above)"; }
if grep -E '^[EW]: ' "$work/lintian.log" >&2; then fail "lintian reports the lines above"; fi
notes=$(grep -E '^[IPX]: ' "$work/lintian.log" || true)
echo "package: lintian --pedantic passes${notes:+, with these notes:}"
[ -z "$notes" ] || sed 's/^/  /' <<<"$notes"

# --- the files: the games layout, and the libraries the program links -------------------------------------
icon_sizes=(16 22 24 32 48 64 128 256)
expected_files() {
  echo usr/games/klonvara
  echo usr/share/applications/org.klonvara.Klonvara.desktop
  echo usr/share/doc/klonvara/changelog.gz
  echo usr/share/doc/klonvara/copyright
  echo usr/share/games/klonvara/assets.pak
  for size in "${icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${size}x${size}/apps/klonvara.png"; done
  echo usr/share/man/man6/klonvara.6.gz
  echo usr/share/metainfo/org.klonvara.Klonvara.metainfo.xml
}
# file_list DEB: the package's files (not its folders), one a line, without the leading "./".
file_list() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort; }
expected_files | LC_ALL=C sort >"$work/expected.txt"
file_list "$deb" >"$work/packaged.txt"
diff -u "$work/expected.txt" "$work/packaged.txt" >&2 || fail "the package's files differ from the games layout (above)"
fields="$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version) $(dpkg-deb -f "$deb" Section)"
[ "$fields" = "klonvara $version games" ] || fail "the package is '$fields', expected 'klonvara $version games'"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | LC_ALL=C sort | tr '\n' ' ')
[ "$names" = "libc6 libsdl2-2.0-0 libstdc++6 " ] || [ "$names" = "libc6 libgcc-s1 libsdl2-2.0-0 libstdc++6 " ] ||
  fail "the package depends on '$depends', expected libc6, libsdl2-2.0-0 and libstdc++6 (and libgcc-s1)"
echo "$depends" | grep -Eq 'libsdl2-2\.0-0 \(>= [0-9.]+\)' || fail "the SDL2 dependency carries no version: $depends"
# (grep reads here-strings: with pipefail, a grep -q that stops early would fail the command feeding it)
grep -Eq '^-rwxr-xr-x root/root .* \./usr/games/klonvara$' <<<"$(dpkg-deb -c "$deb")" ||
  fail "/usr/games/klonvara is not a program owned by root"
echo "package: the program in /usr/games, its pack in /usr/share/games/klonvara, depending on $depends"

# --- the program from the package, on a virtual display --------------------------------------------------
# Unpacked into a folder rather than installed, so the machine is left as it was: the program finds its
# pack from its own folder (games/ -> share/games/klonvara), as it does in /usr, and its config.txt
# (asking for a window) in the user's folder.
cmake --build "$native" -j "$(nproc)" --target klonvara-headless >"$work/native-build.log" 2>&1 ||
  { tail -n 40 "$work/native-build.log" >&2; fail "building the headless runner in $native failed"; }
view_runner="$root/$native/bin/klonvara-headless"
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
home="$work/home"
mkdir -p "$home/.config/klonvara" "$work/elsewhere"
printf 'windowed = true\n' >"$home/.config/klonvara/config.txt"
screen_width=1920
screen_height=1080
shots="$work/shots"
mkdir -p "$shots"
start_virtual_display "$screen_width" "$screen_height" "$work"
game_log="$work/game.log"
# Started as the menu starts it: the desktop entry's command, found on a path holding the games folder.
command=$(sed -n 's/^Exec=//p' "$unpacked/usr/share/applications/org.klonvara.Klonvara.desktop")
[ "$command" = klonvara ] || fail "the desktop entry starts '$command', not klonvara"
(cd "$work/elsewhere" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
  HOME="$home" SDL_AUDIODRIVER=dummy PATH="/usr/bin:/bin:$unpacked/usr/games" "$command") >"$game_log" 2>&1 &
game_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Klonvara$' 2>/dev/null | head -n 1) || true
if [ -z "$window" ]; then
  kill -0 "$game_pid" 2>/dev/null || fail "the packaged program ended before its window appeared"
  fail "the packaged program showed no window titled Klonvara within 20 s"
fi
# The title screen's background and banner at world points of the window's picture, as the
# headless runner draws them with the package's own pack and no save.
scene="$work/scene"
mkdir -p "$scene/data"
cp "$unpacked/usr/share/games/klonvara/assets.pak" "$scene/data/"
scene_colours title_colours "$scene" 30 "" "0 -47" "-86 -47" "86 -47" "-30 22" "30 22"
wait_for_colours title 20 "${title_colours[@]}"
read -r width height <<<"$(identify -format '%w %h' "$shot")"
echo "package: the packaged program, started by its menu entry's command, shows its title screen in a ${width}x${height} window"
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
game_pid=""
game_log=""

# --- built again: the same file list, and the same bytes if the tools allow ---------------------------------
if [ "$twice" = 1 ]; then
  build_package "$work/second"
  file_list "$work/second/klonvara_${version}_${arch}.deb" >"$work/packaged-again.txt"
  diff -u "$work/packaged.txt" "$work/packaged-again.txt" >&2 || fail "the second build's files differ from the first's (above)"
  for made in klonvara_${version}_${arch}.deb klonvara-dbgsym_${version}_${arch}.deb klonvara_${version}.tar.xz; do
    if cmp -s "$work/first/$made" "$work/second/$made"; then
      echo "package: built twice, $made is the same to the byte"
    else
      echo "package: built twice, $made differs"
    fi
  done
fi
echo "package: passed"
