#!/usr/bin/env bash
# Installs the Debian packages Klonvara needs; nothing when all are there.
#   setup.sh play   what building and playing need
#   setup.sh web    that, and what building the browser's site needs
#   setup.sh test   that, and everything the test command uses (the default)
set -euo pipefail

set_name=${1:-test}

play_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libstb-dev libvorbis-dev libogg-dev
)
web_packages=(
  emscripten nodejs
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip unzip
  wine wine64
  xvfb xauth openbox xdotool imagemagick
  desktop-file-utils appstream man-db lintian dpkg-dev debhelper file x11-utils e2fsprogs
  chromium python3-websocket
)

case "$set_name" in
  play) packages=("${play_packages[@]}") ;;
  web) packages=("${play_packages[@]}" "${web_packages[@]}") ;;
  test) packages=("${play_packages[@]}" "${web_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [play|web|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
