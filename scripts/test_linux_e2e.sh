#!/usr/bin/env bash
# The Linux program end to end on a virtual display: the full-screen window, the title screen, a mode
# started with the mouse, Escape back and out, F11 both ways, and nothing written but the save file.
set -euo pipefail

# Title screen checks (its colours, and starting "BREAK\OUT" from it with the mouse): 1 once the game
# draws its title screen; 0 skips them and leaves the window, F11, Escape and file checks.
KLONVARA_E2E_TITLE=${KLONVARA_E2E_TITLE:-1}

cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/virtual_display.sh
build=${KLONVARA_E2E_BUILD:-build/test}
shots="$root/$build/e2e-linux"   # every screenshot the checks compared, kept after the run

screen_width=1920
screen_height=1080

fail() {
  echo "linux e2e: FAILED: $*" >&2
  [ -n "${game_log:-}" ] && [ -s "$game_log" ] && sed 's/^/  game: /' "$game_log" >&2
  echo "linux e2e: screenshots in $shots" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
game_pid=""
cleanup() {
  local pid
  for pid in "$game_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    # A program stuck inside an X call never answers the polite signal.
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# --- the program and its pack -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configuring $build failed"; }
fi
cmake --build "$build" -j "$(nproc)" --target klonvara_sdl klonvara-assets >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "building the program and its pack in $build failed"; }
program="$build/bin/klonvara"
pack="$build/bin/data/assets.pak"
[ -x "$program" ] || fail "no program at $program"
[ -f "$pack" ] || fail "no asset pack at $pack"

rm -rf "$shots"
mkdir -p "$shots"
folder="$work/game"
mkdir -p "$folder/data"
cp "$program" "$folder/klonvara"
cp "$pack" "$folder/data/assets.pak"
listing() { (cd "$folder" && find . -printf '%p %s %T@\n' | sort); }
listing >"$work/before.txt"

# --- the display and its window manager ----------------------------------------------------------
start_virtual_display "$screen_width" "$screen_height" "$work"

# A borderless full-screen window needs a window manager to cover the display. A window mapped
# while openbox is still starting can be missed for good (and SDL then waits for it forever), so
# the game starts only once openbox has run its start-up command.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  [ -e "$work/wm-ready" ] && break
  sleep 0.1
done
[ -e "$work/wm-ready" ] || fail "openbox did not start within 10 s: $(cat "$work/openbox.log")"

# --- helpers -------------------------------------------------------------------------------------
shot_count=0
shot=""
# shoot NAME: a screenshot of the whole display, numbered in order, its path in $shot.
shoot() {
  shot_count=$((shot_count + 1))
  shot="$shots/$(printf '%02d' "$shot_count")-$1.png"
  timeout 10 import -window root "$shot" || fail "no screenshot of the display within 10 s"
}

# colours_match FILE "x y RRGGBB" ...: 0 when every world point has its colour in the screenshot.
colours_match() {
  local file=$1 format="" expected="" probe px py
  shift
  for probe in "$@"; do
    read -r px py <<<"$(world_pixel ${probe% *} "$screen_width" "$screen_height")"
    format+="%[hex:p{$px,$py}] "
    expected+="${probe##* } "
  done
  local got
  got=$(convert "$file" -format "$format" info: 2>/dev/null | tr 'a-f' 'A-F')
  [ "${got% }" = "$(echo "${expected% }" | tr 'a-f' 'A-F')" ]
}

# wait_for_colours NAME SECONDS "x y RRGGBB" ...: screenshots until the colours are there.
wait_for_colours() {
  local name=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while :; do
    shoot "$name"
    colours_match "$shot" "$@" && return 0
    [ $SECONDS -ge $deadline ] && fail "$name: expected colours at world points (x y RRGGBB: $*) not seen within $seconds s; last screenshot $shot"
    rm -f "$shot"
    shot_count=$((shot_count - 1))
    sleep 0.3
  done
}

# wait_for_size WIDTH HEIGHT SECONDS WHAT [X,Y]: the game window's client area reaches that size
# (and that position on the display).
wait_for_size() {
  local deadline=$((SECONDS + $3)) geometry="" position="" want_position=${5:-}
  while :; do
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
    position=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p')
    [ "$geometry" = "$1x$2" ] && { [ -z "$want_position" ] || [ "$position" = "$want_position" ]; } && return 0
    if [ $SECONDS -ge $deadline ]; then
      shoot "$4"
      fail "$4: window is ${geometry:-gone} at ${position:-nowhere}, expected $1x$2${want_position:+ at $want_position} within $3 s"
    fi
    sleep 0.1
  done
}

# Keyboard focus goes to whatever was clicked last: give it to the game before keys and motion.
focus_window() {
  timeout 5 xdotool windowfocus --sync "$window" || fail "the window did not take the keyboard focus within 5 s"
}

# press KEY: focus the window, then hold the key across a few frames (the game reads a press and
# release within one frame as no press).
press() {
  focus_window
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# Colours at world points: the paddle at rest (0x00ff00), the title's background (0x112a34) and
# banner (0x2b454f), and the arena (0x781d27) and the frame outside its walls (0x44171d) of "BREAK\OUT".
title_colours=("0 -47 112A34" "-86 -47 112A34" "86 -47 112A34" "-30 22 2B454F" "30 22 2B454F")
paddle_colours=("0 -40 00FF00" "5 -40 00FF00")
breakout_colours=("0 -47 781D27" "80 -47 781D27" "-88 -20 44171D" "88 -20 44171D" "-88 20 44171D")

# --- the run -------------------------------------------------------------------------------------
game_log="$work/game.log"
# The dummy sound driver drains in real time, so the sound output runs without a sound card.
(cd "$folder" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy ./klonvara) >"$game_log" 2>&1 &
game_pid=$!

window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Klonvara$' 2>/dev/null | head -n 1) || true
if [ -z "$window" ]; then
  shoot no-window
  kill -0 "$game_pid" 2>/dev/null || { wait "$game_pid" || status=$?; game_pid=""; fail "the program ended with status ${status:-0} before its window appeared"; }
  fail "no window titled Klonvara appeared within 15 s"
fi
wait_for_size "$screen_width" "$screen_height" 10 full-screen 0,0
echo "linux e2e: the window covers the display"
# The game's picture reaches the window the right way up: the paddle, green, near the bottom.
wait_for_colours picture 15 "${paddle_colours[@]}"
echo "linux e2e: the game's picture shows"

if [ "$KLONVARA_E2E_TITLE" = 1 ]; then
  wait_for_colours title 15 "${title_colours[@]}"
  echo "linux e2e: the title screen shows"
fi

press F11
wait_for_size 1280 720 10 windowed
echo "linux e2e: F11 gives a 1280x720 window"
press F11
wait_for_size "$screen_width" "$screen_height" 10 full-screen-again 0,0
echo "linux e2e: F11 again covers the display"

if [ "$KLONVARA_E2E_TITLE" = 1 ]; then
  wait_for_colours title-again 10 "${title_colours[@]}"
  # The pointer is captured in relative mode: only relative moves reach the game.
  focus_window
  click_first_title_column
  wait_for_colours breakout 10 "${breakout_colours[@]}"
  echo "linux e2e: the mouse started BREAK\\OUT"
  press Escape
  wait_for_colours title-after-escape 10 "${title_colours[@]}"
  echo "linux e2e: Escape returns to the title screen"
else
  echo "SKIPPED: title screen checks"
fi

press Escape
for _ in $(seq 100); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$game_pid" 2>/dev/null; then
  shoot still-running
  fail "the program still runs 10 s after Escape on the title screen"
fi
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "linux e2e: Escape on the title screen ends the program with status 0"

# Nothing written in the folder but the save file, and in this run, with no level cleared, nothing.
listing >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/files.diff"; then
  cat "$work/files.diff" >&2
  fail "the program changed files in its folder (above); no level was cleared, so not even data/save.klv may change"
fi
echo "linux e2e: nothing written in the program's folder"
echo "linux e2e: passed"
