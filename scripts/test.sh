#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a normal build, an AddressSanitizer and
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the threaded suites, the
# platform programs' own end-to-end runs and a short fuzzing run. Any failure fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Every build and test run below uses all the cores there are.
export CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) CTEST_PARALLEL_LEVEL=$(nproc)

bash scripts/setup.sh test

# Each build is a workflow of CMakePresets.json (configure, build, test), in a folder of its own under build/.
echo "== normal build"
cmake --workflow --preset normal

echo "== address and undefined-behaviour sanitizers"
cmake --workflow --preset asan

echo "== thread sanitizer (the threaded suites and the whole game with its threads)"
cmake --workflow --preset tsan

# The platform programs' own scripted runs and the fuzzing run (each one builds what it needs).
for script in scripts/test_*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script"
done

echo "all test runs passed"
