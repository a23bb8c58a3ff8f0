#!/usr/bin/env bash
# Sets up, builds and starts Klonvara.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DKLONVARA_BUILD_TESTS=OFF -DKLONVARA_BUILD_BENCH=OFF >/dev/null
cmake --build build/play -j "$(nproc)"
# The game finds its pack beside the program, whatever folder it starts in.
if [ ! -x build/play/bin/klonvara ] || [ ! -f build/play/bin/data/assets.pak ]; then
  echo "play: the build left no game at build/play/bin/klonvara with its data/assets.pak" >&2
  exit 1
fi
exec build/play/bin/klonvara
