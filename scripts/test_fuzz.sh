#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, the fuzz preset: clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side, starting from the seeds and every kept crash.
# Any finding fails the command; its input is left in build/fuzz/runs/<target>/findings/ and belongs
# in fuzz/crashes/<target>/ once it is fixed.
#
# The time: the run takes about fuzz_wall seconds on any machine. As many targets run at once as there
# are cores; each round of them gets an equal share of the wall time, and every target at least
# shortest_seconds: a minute each where all the targets fit on the cores at once, less where they
# take turns (two cores: 15 s each). KLONVARA_FUZZ_SECONDS sets the time per target instead (a long
# hunt: KLONVARA_FUZZ_SECONDS=600).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
fuzz_wall=60
shortest_seconds=15

bash scripts/setup.sh test

echo "== fuzz targets (libFuzzer, address and undefined-behaviour sanitizers)"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
mkdir -p build
cmake --workflow --preset fuzz >"$build.log" 2>&1 || { tail -n 40 "$build.log"; echo "building the fuzz targets failed"; exit 1; }
mapfile -t targets <"$build/fuzz/targets.txt"

cores=$(nproc)
side_by_side=$(( cores < ${#targets[@]} ? cores : ${#targets[@]} ))
rounds=$(( (${#targets[@]} + side_by_side - 1) / side_by_side ))
seconds=$(( fuzz_wall / rounds > shortest_seconds ? fuzz_wall / rounds : shortest_seconds ))
seconds=${KLONVARA_FUZZ_SECONDS:-$seconds}
echo "${#targets[@]} targets, $side_by_side at a time, $seconds s each"

rm -rf "$build/runs"
mkdir -p "$build/runs"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:suppressions=$(pwd)/fuzz/sanitizer_suppressions.txt"
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/sanitizer_suppressions.txt"
run_target() {
  local target=$1 run="$build/runs/$1" scratch
  mkdir -p "$run/corpus" "$run/findings"
  # Targets that read files write each input to a scratch folder: in memory where there is one.
  scratch=$(mktemp -d /dev/shm/klonvara-fuzz.XXXXXX 2>/dev/null || mktemp -d "$run/scratch.XXXXXX")
  echo "$scratch" >"$run/scratch"
  # New inputs go to the run's own corpus; the committed seeds and crashes are only read.
  TMPDIR="$scratch" "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$run/findings/" \
    "$run/corpus" "fuzz/corpus/$target" $([ -d "fuzz/crashes/$target" ] && echo "fuzz/crashes/$target") \
    >"$run/log" 2>&1
}
export -f run_target
export build seconds
printf '%s\n' "${targets[@]}" | xargs -P "$side_by_side" -I{} bash -c 'run_target {} || touch "$build/runs/{}/failed"'

failed=0
for target in "${targets[@]}"; do
  run="$build/runs/$target"
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run/log" | grep -o '[0-9]*$' || echo "?")
  if [ -e "$run/failed" ]; then
    failed=1
    echo "fuzz_$target: FINDING after $executions executions; input in $run/findings/"
    grep -E "ERROR|runtime error|SUMMARY|broken rule|Test unit written" "$run/log" | head -20
  else
    echo "fuzz_$target: $executions executions in ${seconds} s, nothing found"
  fi
  rm -rf "$(cat "$run/scratch")"
done
[ "$failed" -eq 0 ] || { echo "fuzzing found faults (logs in $build/runs/)"; exit 1; }
