#!/usr/bin/env bash
# The Linux program end to end on a virtual display: the full-screen window, the title screen, a mode
# started with the mouse (the pointer held at the centre, so the paddle follows the desktop pointer),
# paused and played on (the pointer let go and taken again), Escape back and out, F11 both ways,
# nothing written but the save file, the frame trace the run was asked for, read by the trace tool,
# and the session the run recorded, replayed by the headless runner to the picture it ended on. Then the installed program, read-only and started from
# another folder: its pack from the install, its save and config.txt from the user's folders, and
# nothing written in the install or where it started.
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
  stop_programs "$game_pid" "$wm_pid" "$xvfb_pid"
  chmod -R u+w "$work" 2>/dev/null || true  # the read-only install
  rm -rf "$work"
}
trap cleanup EXIT

# --- the program and its pack -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configuring $build failed"; }
fi
cmake --build "$build" -j "$(nproc)" --target klonvara_sdl klonvara-assets klonvara-app-icon klonvara-install-files klonvara-frametrace \
  klonvara-headless \
  >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "building the program and its pack in $build failed"; }
program="$build/bin/klonvara"
view_runner="$root/$build/bin/klonvara-headless"   # where world points land in the screenshots
pack="$build/bin/data/assets.pak"
[ -x "$program" ] || fail "no program at $program"
[ -f "$pack" ] || fail "no asset pack at $pack"

rm -rf "$shots"
mkdir -p "$shots"
folder="$work/game"
mkdir -p "$folder/data"
cp "$program" "$folder/klonvara"
cp "$pack" "$folder/data/assets.pak"
listing "$folder" >"$work/before.txt"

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
# find_window WHO SHOT: the window titled Klonvara of the program just started ($game_pid) into
# $window; fails, with a screenshot named SHOT, when WHO ends or shows no window within 15 s.
find_window() {
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Klonvara$' 2>/dev/null | head -n 1) || true
  [ -z "$window" ] || return 0
  shoot "$2"
  game_running || fail "$1 ended with status $game_status before its window appeared"
  fail "no window titled Klonvara of $1 appeared within 15 s"
}

# wait_for_exit WHO SHOT: after Escape on the title screen, WHO ($game_pid) ends within 10 s with
# status 0; a screenshot named SHOT when it still runs.
wait_for_exit() {
  for _ in $(seq 100); do
    game_running || break
    sleep 0.1
  done
  if game_running; then
    shoot "$2"
    fail "$1 still runs 10 s after Escape on the title screen"
  fi
  [ "$game_status" -eq 0 ] || fail "$1 ended with status $game_status"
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

# Colours at world points, as the headless runner draws them from the same pack: the paddle at rest,
# the title's background and banner, and the arena and the frame outside its walls of "BREAK\OUT"
# once it has settled.
scene="$work/scene"
mkdir -p "$scene/data"
cp "$pack" "$scene/data/assets.pak"
title_points=("0 -47" "-86 -47" "86 -47" "-30 22" "30 22")
scene_colours title_colours "$scene" 30 "" "${title_points[@]}"
scene_colours paddle_colours "$scene" 30 "" "0 -40" "5 -40"
scene_colours breakout_colours "$scene" 120 "--start 0" "0 -47" "80 -47" "-88 -20" "88 -20" "-88 20"
# The same play paused: the arena and its frame dimmed, the panel over them.
printf '119 0 0 P\n' >"$scene/pause.txt"
scene_colours paused_colours "$scene" 120 "--start 0 --input $scene/pause.txt" "80 -47" "-88 -20" "-50 10"

# --- the run -------------------------------------------------------------------------------------
game_log="$work/game.log"
# The dummy sound driver drains in real time, so the sound output runs without a sound card. The frame
# trace goes outside the program's folder.
trace="$work/frame-trace.txt"
session="$work/session.txt"
(cd "$folder" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy KLONVARA_FRAME_TRACE="$trace" \
  ./klonvara --record "$session") >"$game_log" 2>&1 &
game_pid=$!

find_window "the program" no-window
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
  focus
  to_first_title_column
  # On X11 the captured pointer is warped back to the centre and its motion read from where it went,
  # so the paddle moves with the desktop's pointer speed and acceleration rather than raw device motion.
  read -r pointer_x pointer_y <<<"$(pointer_location)"
  [ "$pointer_x,$pointer_y" = "$((screen_width / 2)),$((screen_height / 2))" ] ||
    fail "the pointer is at $pointer_x,$pointer_y, not held at the centre of the display: the game reads raw device motion instead of following the desktop pointer"
  echo "linux e2e: the pointer is held at the centre"
  click
  wait_for_colours breakout 10 "${breakout_colours[@]}"
  echo "linux e2e: the mouse started BREAK\\OUT"
  pause_and_play_on breakout paused_colours breakout_colours
  echo "linux e2e: P pauses the play (the picture dimmed under its panel, the pointer let go), P again plays on"
  press Escape
  wait_for_colours title-after-escape 10 "${title_colours[@]}"
  echo "linux e2e: Escape returns to the title screen"
else
  echo "SKIPPED: title screen checks"
fi

press Escape
wait_for_exit "the program" still-running
echo "linux e2e: Escape on the title screen ends the program with status 0"

# The frame trace holds the run's frames, and the trace tool reads it.
check_frame_trace "$build/bin/klonvara-frametrace" "$trace" "$work"
echo "linux e2e: the frame trace holds the run's frames"

# The recorded session (its display switches included, as resizes) replays in the headless runner to
# the picture the window ended on, which the runner checks against the recording's header.
head -n 1 "$session" | grep -q '^# klonvara-input version=2 ' || fail "the recording has no session header: $(head -c 300 "$session")"
grep -q ' [0-9]*x[0-9]*$' "$session" || fail "the recording holds no resize"
"$view_runner" --data "$scene" --input "$session" >"$work/replay.txt" 2>&1 ||
  fail "the recorded session did not replay to its end: $(cat "$work/replay.txt")"
echo "linux e2e: the recorded session replays to the same picture ($(grep -c . "$session") lines)"

# Nothing written in the folder but the save file, and in this run, with no level cleared, nothing.
listing "$folder" >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/files.diff"; then
  cat "$work/files.diff" >&2
  fail "the program changed files in its folder (above); no level was cleared, so not even data/save.klv may change"
fi
echo "linux e2e: nothing written in the program's folder"

# --- the installed program -------------------------------------------------------------------------
# Installed into a prefix of its own and made read-only; started by its path from another folder, with
# a home of its own: XDG_CONFIG_HOME set, XDG_DATA_HOME unset (so the save is under ~/.local/share).
install_prefix="$work/install prefix"
cmake --install "$build" --prefix "$install_prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install into $install_prefix failed"; }
chmod -R a-w "$install_prefix"
home="$work/home"
config_home="$work/config"
started_in="$work/elsewhere"
mkdir -p "$home/.local/share/klonvara" "$config_home/klonvara" "$started_in"
printf '\001\000\000\000' >"$home/.local/share/klonvara/save.klv"   # a save with every mode open
# The title screen as that save shows it: every column open, the fifth one's best score drawn.
mkdir -p "$scene/open/data"
cp "$pack" "$scene/open/data/assets.pak"
cp "$home/.local/share/klonvara/save.klv" "$scene/open/data/save.klv"
scene_colours open_title_colours "$scene/open" 30 "" "${title_points[@]}" "68.75 -30.14"
printf 'windowed = true\n' >"$config_home/klonvara/config.txt"
listing "$install_prefix" >"$work/install-before.txt"
listing "$home" >"$work/home-before.txt"

game_log="$work/installed.log"
(cd "$started_in" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$home" \
  XDG_CONFIG_HOME="$config_home" SDL_AUDIODRIVER=dummy "$install_prefix/bin/klonvara") >"$game_log" 2>&1 &
game_pid=$!
find_window "the installed program" installed-no-window
# config.txt from the user's configuration folder asked for the window.
wait_for_size 1280 720 15 installed-windowed
echo "linux e2e: installed: config.txt read from XDG_CONFIG_HOME (a 1280x720 window)"
press F11
wait_for_size "$screen_width" "$screen_height" 10 installed-full-screen 0,0
if [ "$KLONVARA_E2E_TITLE" = 1 ]; then
  # The title screen, and the fifth column's best score drawn: the save in ~/.local/share opened it.
  wait_for_colours installed-title 15 "${open_title_colours[@]}"
  echo "linux e2e: installed: the title screen shows, with every mode open from the user's save"
else
  wait_for_colours installed-picture 15 "${paddle_colours[@]}"
  echo "SKIPPED: installed title screen checks"
fi
press Escape
wait_for_exit "the installed program" installed-still-running
listing "$install_prefix" >"$work/install-after.txt"
diff -u "$work/install-before.txt" "$work/install-after.txt" >&2 || fail "the installed program changed its install (above)"
listing "$home" >"$work/home-after.txt"
diff -u "$work/home-before.txt" "$work/home-after.txt" >&2 || fail "the installed program changed the home folder with no level cleared (above)"
[ -z "$(ls -A "$started_in")" ] || fail "the installed program wrote into the folder it was started in: $(ls -A "$started_in")"
echo "linux e2e: installed: nothing written in the install, the home or the folder it started in"
echo "linux e2e: passed"
