#!/usr/bin/env bash
# Sets up, builds and starts Klonvara.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
cmake --preset play >/dev/null
cmake --build --preset play -j "$(nproc)"
# The game finds its pack beside the program, whatever folder it starts in.
if [ ! -x build/play/bin/klonvara ] || [ ! -f build/play/bin/data/assets.pak ]; then
  echo "play: the build left no game at build/play/bin/klonvara with its data/assets.pak" >&2
  exit 1
fi
exec build/play/bin/klonvara
