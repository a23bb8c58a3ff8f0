#!/usr/bin/env bash
# The browser's benchmark (not part of the test command): builds the native frame benchmark and the
# web build's, then runs scripts/bench_web.py over both.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KLONVARA_JOBS:-$(nproc)}
cmake --preset normal >/dev/null
cmake --build --preset normal -j "$jobs" --target bench_frame klonvara-assets
cmake --preset web >/dev/null
cmake --build build/web -j "$jobs" --target klonvara-site bench_frame_web
/usr/bin/python3 scripts/bench_web.py build/test build/web
