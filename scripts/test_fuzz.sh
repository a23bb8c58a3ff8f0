#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them all at once for a short fixed time each, starting from
# the seeds and every kept crash. Any finding fails the command; its input is left in
# build/fuzz/runs/<target>/findings/ and belongs in fuzz/crashes/<target>/ once it is fixed.
# KLONVARA_FUZZ_SECONDS sets the time per target (a longer run: KLONVARA_FUZZ_SECONDS=300).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${KLONVARA_FUZZ_SECONDS:-15}
build=build/fuzz
targets=(pack_table wave png ogg startup config save input_script manifest)

bash scripts/setup.sh test

echo "== fuzz targets (libFuzzer, address and undefined-behaviour sanitizers)"
# Optimised, but with assertions on: a library's assertion that an input can reach is a finding too.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" \
  -DKLONVARA_SANITIZE=address,undefined -DKLONVARA_FUZZ=ON -DKLONVARA_BUILD_TESTS=OFF -DKLONVARA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 8 --target "${targets[@]/#/fuzz_}"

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
printf '%s\n' "${targets[@]}" | xargs -P 8 -I{} bash -c 'run_target {} || touch "$build/runs/{}/failed"'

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
