#!/usr/bin/env bash
# check_install.sh BUILD VERSION: installs the build into a fresh prefix (with a space in its path)
# and checks the tree file by file, the menu entry, metainfo and manual page with their validators,
# and the installed program's command line. (The Debian package is built from debian/ and checked by
# scripts/test_package.sh.)
set -euo pipefail
build=$1
version=$2

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/any prefix"
icon_sizes=(16 22 24 32 48 64 128 256)   # the icon theme's sizes the install carries

# --- the install tree ------------------------------------------------------------------------------
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
expected_files() {
  echo bin/klonvara
  echo share/applications/org.klonvara.Klonvara.desktop
  echo share/doc/klonvara/changelog.gz
  echo share/doc/klonvara/copyright
  for size in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${size}x${size}/apps/klonvara.png"; done
  echo share/klonvara/assets.pak
  echo share/man/man6/klonvara.6.gz
  echo share/metainfo/org.klonvara.Klonvara.metainfo.xml
}
expected_files | sort >"$work/expected.txt"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed.txt"
diff -u "$work/expected.txt" "$work/installed.txt" >"$work/tree.diff" || { cat "$work/tree.diff" >&2; fail "the install tree differs from the expected files (above)"; }
[ -x "$prefix/bin/klonvara" ] || fail "bin/klonvara is not executable"
cmp -s "$prefix/share/klonvara/assets.pak" "$build/bin/data/assets.pak" || fail "the installed pack is not the generated one"
for size in "${icon_sizes[@]}"; do
  got=$(identify -format '%wx%h %[channels]' "$prefix/share/icons/hicolor/${size}x${size}/apps/klonvara.png" 2>&1) || got="unreadable: $got"
  case "$got" in "${size}x${size} srgba"*|"${size}x${size} rgba"*) ;; *) fail "the ${size}x${size} icon is $got, not a ${size}x${size} picture with alpha" ;; esac
done

# --- the validators ----------------------------------------------------------------------------------
desktop-file-validate "$prefix/share/applications/org.klonvara.Klonvara.desktop" >"$work/desktop.log" 2>&1 &&
  ! grep -q . "$work/desktop.log" || { cat "$work/desktop.log" >&2; fail "desktop-file-validate refuses the menu entry"; }
grep -qx 'Exec=klonvara' "$prefix/share/applications/org.klonvara.Klonvara.desktop" || fail "the menu entry does not start klonvara"
grep -qx 'Icon=klonvara' "$prefix/share/applications/org.klonvara.Klonvara.desktop" || fail "the menu entry does not name the klonvara icon"
appstreamcli validate --no-net "$prefix/share/metainfo/org.klonvara.Klonvara.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli refuses the metainfo"; }
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.klonvara.Klonvara.metainfo.xml" || fail "the metainfo names no release $version"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/share/man/man6/klonvara.6.gz" 2>&1 >/dev/null || echo "man failed")
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
man -l "$prefix/share/man/man6/klonvara.6.gz" 2>/dev/null | grep -q "Klonvara $version" || fail "the manual page does not carry version $version"

# --- the installed program's command line (no display needed: it exits before opening a window) -------
run() {  # run NAME EXPECTED_STATUS ARGUMENTS...: the installed program, started from another folder
  local name=$1 want=$2 status=0
  shift 2
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/klonvara" "$@") >"$work/$name.out" 2>"$work/$name.err" || status=$?
  [ "$status" -eq "$want" ] || fail "klonvara $*: status $status, expected $want"
}
run version 0 --version
[ "$(cat "$work/version.out")" = "klonvara $version" ] || fail "klonvara --version printed '$(cat "$work/version.out")'"
run help 0 --help
grep -q '^usage: klonvara \[--record FILE | --help | --version\]' "$work/help.out" || fail "klonvara --help printed no usage"
[ ! -s "$work/help.err" ] || fail "klonvara --help wrote to standard error"
run refused 2 --windowed
grep -q "unknown argument '--windowed'" "$work/refused.err" && grep -q '^usage: klonvara' "$work/refused.err" ||
  fail "klonvara --windowed did not refuse with the usage on standard error"
[ ! -s "$work/refused.out" ] || fail "a refused command line wrote to standard output"
run two 2 --help --version

if [ "$failures" -ne 0 ]; then
  echo "install: $failures check(s) failed" >&2
  exit 1
fi
echo "install: the tree, its validators and the command line are as they should be"
