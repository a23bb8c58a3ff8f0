#!/usr/bin/env bash
# Sets up, builds and starts Klonvara.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DKLONVARA_BUILD_TESTS=OFF -DKLONVARA_BUILD_BENCH=OFF >/dev/null
cmake --build build/play -j "$(nproc)"
if [ -x build/play/bin/klonvara ]; then
  exec build/play/bin/klonvara
fi
echo "play: the game is built, but this version has no window program yet; nothing to start." >&2
exit 1
