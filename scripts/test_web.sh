#!/usr/bin/env bash
# The browser build's tests: the site built with Emscripten (cmake --preset web), the game, render
# and audio suites run as WebAssembly under node, then the page in a real headless Chromium (the
# golden frames and a player's visit, scripts/test_web.py).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KLONVARA_JOBS:-$(nproc)}

for program in emcc node compare identify; do
  command -v "$program" >/dev/null || { echo "test_web: $program is missing (bash scripts/setup.sh test)" >&2; exit 1; }
done
# The DevTools client needs the system's python3 with python3-websocket; another python3 may come first on PATH.
python=/usr/bin/python3
"$python" -c "import websocket" 2>/dev/null || { echo "test_web: $python has no websocket module (python3-websocket)" >&2; exit 1; }

# The test command's normal build has already made the pack and the icon: the site takes them rather
# than making its own native build of the generator.
native_files=()
if [ -f build/test/bin/data/assets.pak ] && [ -f build/test/icons/klonvara-64.png ]; then
  native_files=(-DKLONVARA_PACK="$PWD/build/test/bin/data/assets.pak" -DKLONVARA_ICON="$PWD/build/test/icons/klonvara-64.png")
fi
cmake --preset web "${native_files[@]}" >/dev/null
cmake --build build/web -j "$jobs" --target klonvara-site klonvara-test-site klonvara-wasm-tests
# The native runner that replays a session recorded in the page: the normal build's, or else one
# built in the native build that made the pack.
runner=$PWD/build/test/bin/klonvara-headless
if [ ${#native_files[@]} -eq 0 ] || [ ! -x "$runner" ]; then
  cmake --build build/web/native -j "$jobs" --target klonvara-headless
  runner=$PWD/build/web/native/bin/klonvara-headless
fi

# What cannot run in a one-thread WebAssembly program: the tests that start threads of their own
# (the drawing bands' lent workers, the mixer against a game thread or a decoder thread).
declare -A cannot_run=(
  [game]=""
  [render]="BandsTest.*"
  [audio]="Mixer.FollowerStartsWithItsLeaderWhenSamplesArriveMidBlock:Mixer.FreeListSurvivesTheMixerThread:Mixer.VoiceTakenOverWhileItEndsLeavesTheFreeList:Mixer.VolumeStoredDuringABlockStands"
)
for suite in game render audio; do
  echo "== $suite suite as WebAssembly under node (not run there: ${cannot_run[$suite]:-nothing})"
  (cd build/web && node --no-experimental-fetch "bin/${suite}_tests_wasm.js" --gtest_brief=1 \
     --gtest_filter="-${cannot_run[$suite]}")
done

echo "== the page in headless Chromium"
"$python" scripts/test_web.py build/web "$runner"
