#!/usr/bin/env bash
# The README's pictures: the title screen and each of the five modes in play, drawn by the headless
# runner from the current build (the player bot playing from a fixed seed), small PNGs in docs/pictures/.
#   readme_pictures.sh                  builds the normal preset's runner and pack, draws the pictures again
#   readme_pictures.sh --check RUNNER   draws them with RUNNER (its pack beside it) and fails when one
#                                       differs from docs/pictures/; what it drew is kept in
#                                       readme-pictures/ of the folder it was started in
set -euo pipefail
here=$(pwd -P)
cd "$(dirname "$0")/.."
pictures=docs/pictures
size=640x360
seed=3

# name, mode (title: none), frame: the moment each picture shows.
shots=(
  "title - 300"
  "breakout 0 600"
  "power-breakout 1 600"
  "pong 2 400"
  "tetris 3 400"
  "space-invaders 4 600"
)

# draw RUNNER FOLDER: every picture into FOLDER. Each run starts from a game folder of its own holding
# only the runner's pack, so no save from an earlier run shows in a picture.
draw() {
  local runner=$1 out=$2 name mode frame game
  local pack
  pack="$(dirname "$runner")/data/assets.pak"
  [ -f "$pack" ] || { echo "readme pictures: no pack beside the runner ($pack)" >&2; exit 1; }
  mkdir -p "$out"
  game=$(mktemp -d)
  for shot in "${shots[@]}"; do
    read -r name mode frame <<<"$shot"
    rm -rf "$game/data"
    mkdir -p "$game/data"
    cp "$pack" "$game/data/assets.pak"
    local start=()
    [ "$mode" = - ] || start=(--start "$mode" --autoplay)
    "$runner" --data "$game" --size "$size" --seed "$seed" "${start[@]}" --frames "$frame" \
      --shot "$frame:$out/$name.png" >/dev/null || { echo "readme pictures: the runner failed drawing $name" >&2; exit 1; }
  done
  rm -rf "$game"
}

case "${1:-}" in
  "")
    cmake --preset normal >/dev/null
    cmake --build --preset normal -j 4 --target klonvara-headless klonvara-assets
    draw build/test/bin/klonvara-headless "$pictures"
    echo "readme pictures: drawn again in $pictures (look at them before committing)"
    ;;
  --check)
    [ $# -eq 2 ] || { echo "usage: readme_pictures.sh [--check RUNNER]" >&2; exit 2; }
    kept="$here/readme-pictures"
    [ "$here" = "$(pwd -P)" ] && kept=$(mktemp -d)   # never inside the tree
    rm -rf "$kept"
    draw "$2" "$kept"
    different=()
    for shot in "${shots[@]}"; do
      read -r name _ <<<"$shot"
      cmp -s "$kept/$name.png" "$pictures/$name.png" || different+=("$name.png")
    done
    if [ ${#different[@]} -ne 0 ]; then
      echo "readme pictures: these no longer match what the current build draws: ${different[*]} (drawn now: $kept);" \
           "make them again with bash scripts/readme_pictures.sh" >&2
      exit 1
    fi
    echo "readme pictures: all ${#shots[@]} match what the current build draws"
    ;;
  *) echo "usage: readme_pictures.sh [--check RUNNER]" >&2; exit 2 ;;
esac
