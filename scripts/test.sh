#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a normal build, an AddressSanitizer and
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded suites, the
# platform programs' own end-to-end runs and a short fuzzing run. Any failure fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh test

echo "== normal build"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKLONVARA_SANITIZE=address,undefined -DKLONVARA_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== thread sanitizer (work queue, mixer and the decoding jobs)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DKLONVARA_SANITIZE=thread -DKLONVARA_BUILD_BENCH=OFF \
  "-DKLONVARA_TEST_SUITES=platform;audio;assets" >/dev/null
cmake --build build/tsan -j "$jobs" --target platform_tests audio_tests assets_tests
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L "platform|audio|assets"

# The platform programs' own scripted runs and the fuzzing run (each one builds what it needs).
for script in scripts/test_*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script"
done

echo "all test runs passed"
