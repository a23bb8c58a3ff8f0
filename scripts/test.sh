#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a normal build, an AddressSanitizer and
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded suites, the
# platform programs' own end-to-end runs and a short fuzzing run. Any failure fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh test

# Each build is a preset of CMakePresets.json (cmake --preset NAME), in a folder of its own under build/.
echo "== normal build"
cmake --preset normal >/dev/null
cmake --build --preset normal -j "$jobs"
ctest --preset normal -j "$jobs"

echo "== address and undefined-behaviour sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== thread sanitizer (work queue, mixer, decoding jobs, drawing bands, the whole game with its threads)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# The platform programs' own scripted runs and the fuzzing run (each one builds what it needs).
for script in scripts/test_*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script"
done

echo "all test runs passed"
