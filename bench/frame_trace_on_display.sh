#!/usr/bin/env bash
# The real program's frame times on a virtual display: a built klonvara run full-screen under Xvfb at
# WIDTHxHEIGHT (its default lock_fps on), the title screen for a while, then BREAK\OUT started with the
# mouse and played by moving the pointer, then Escape twice; prints the frame trace's summary
# (klonvara-frametrace) and keeps a screenshot of the title and of the play in OUT.
#   bench/frame_trace_on_display.sh BUILD WIDTH HEIGHT OUT [SECONDS]
# BUILD is a build folder with bin/klonvara, bin/data/assets.pak and bin/klonvara-frametrace;
# SECONDS (default 8) is how long each of the two screens is traced.
set -euo pipefail

[ $# -ge 4 ] || { echo "usage: $0 BUILD WIDTH HEIGHT OUT [SECONDS]" >&2; exit 2; }
build=$(cd "$1" && pwd)
width=$2
height=$3
mkdir -p "$4"
out=$(cd "$4" && pwd)
seconds=${5:-8}

cd "$(dirname "$0")/.."
source scripts/virtual_display.sh

fail() {
  echo "frame trace on display: FAILED: $*" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
game_pid=""
# By the end the program has left by itself; a failed run's program goes with the display.
cleanup() {
  stop_programs "$game_pid" "$wm_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# The program in a folder of its own, so its save (none is written without a clear) stays there.
mkdir -p "$work/game/data"
cp "$build/bin/klonvara" "$work/game/klonvara"
cp "$build/bin/data/assets.pak" "$work/game/data/assets.pak"

start_virtual_display "$width" "$height" "$work"
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  [ -e "$work/wm-ready" ] && break
  sleep 0.1
done
[ -e "$work/wm-ready" ] || fail "openbox did not start within 10 s"

trace="$out/frame-trace-${width}x${height}.txt"
(cd "$work/game" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy KLONVARA_FRAME_TRACE="$trace" \
  ./klonvara) >"$out/game-${width}x${height}.log" 2>&1 &
game_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Klonvara$' 2>/dev/null | head -n 1) || true
[ -n "$window" ] || fail "no window within 15 s"
timeout 5 xdotool windowfocus --sync "$window" || true

sleep "$seconds"
timeout 10 import -window root "$out/title-${width}x${height}.png"
to_first_title_column
click
# Play: the pointer swept left and right, so the paddle moves and the ball is served and struck.
end=$((SECONDS + seconds))
while [ $SECONDS -lt $end ]; do
  for _ in $(seq 10); do xdotool mousemove_relative -- 40 0; sleep 0.02; done
  for _ in $(seq 10); do xdotool mousemove_relative -- -40 0; sleep 0.02; done
done
timeout 10 import -window root "$out/play-${width}x${height}.png"
# Escape held across a few frames (a press and a release within one frame is no press): to the title, then out.
for _ in 1 2; do
  timeout 5 xdotool windowfocus --sync "$window" || true
  xdotool keydown Escape
  sleep 0.15
  xdotool keyup Escape
  sleep 0.5
done
for _ in $(seq 100); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$game_pid" || fail "the program ended with status $?"
game_pid=""
echo "frame trace at ${width}x${height} (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
"$build/bin/klonvara-frametrace" "$trace"
