# Sourced by the end-to-end scripts: a virtual display to run a program on, where a point of the
# game's world lands in a picture of it and what colour the game draws there, screenshots and the
# colours in them, the keyboard, the pointer and its button, the listing of a folder and the check of
# a run's frame trace. The caller sets view_runner (the path of a native klonvara-headless), shots (the
# folder screenshots are kept in), screen_width and screen_height (the display's size), window (the
# game's window, once it has one) and game_pid (the program under test), and defines fail MESSAGE.

# start_virtual_display WIDTH HEIGHT FOLDER: starts Xvfb on a free display number of its own choice
# (its log in FOLDER/xvfb.log), sets xvfb_pid and exports DISPLAY. Stops through the caller's fail
# when no display came up within 10 s.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp 3>"$3/display" >"$3/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$3/display" ] && break
    sleep 0.1
  done
  local display_number
  display_number=$(tr -dc '0-9' <"$3/display")
  [ -n "$display_number" ] || fail "Xvfb did not start within 10 s: $(cat "$3/xvfb.log")"
  export DISPLAY=":$display_number"
}

# stop_programs PID...: ends each program given (empty ones skipped) and waits for it: the polite
# signal first, and after 2 s the forceful one, for a program stuck inside an X call that never
# answers the polite one.
stop_programs() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# world_pixel X Y WIDTH HEIGHT: "COLUMN ROW" of world point (X, Y) in a picture of that size, rows
# counted from the top, as the game's own view puts it.
world_pixel() {
  "$view_runner" --size "$3x$4" --world-pixel "$1,$2"
}

# scene_colours ARRAY FOLDER FRAMES "OPTIONS" "X Y" ...: fills the array named ARRAY with one "X Y
# RRGGBB" for each world point: the colour the game draws there after FRAMES frames of the headless
# runner with OPTIONS (for example "--start 0" for BREAK\OUT) at the display's size, with the pack
# and save in FOLDER/data. The scripts compare screenshots with these, so that no colour of the game
# is written down twice.
scene_colours() {
  local -n probes=$1
  local folder=$2 frames=$3 options=$4 picture="$2/scene.png" format="" point px py colours i=0
  shift 4
  # shellcheck disable=SC2086  # OPTIONS is a list of words
  "$view_runner" --data "$folder" --size "${screen_width}x${screen_height}" --frames "$frames" $options \
    --shot "$frames:$picture" >/dev/null || fail "the headless runner could not draw the scene '$options'"
  for point in "$@"; do
    read -r px py <<<"$(world_pixel ${point} "$screen_width" "$screen_height")"
    format+="%[hex:p{$px,$py}] "
  done
  read -r -a colours <<<"$(convert "$picture" -format "$format" info: | tr 'a-f' 'A-F')"
  [ "${#colours[@]}" -eq $# ] || fail "no colours read from the runner's picture of the scene '$options'"
  probes=()
  for point in "$@"; do
    probes+=("$point ${colours[$i]}")
    i=$((i + 1))
  done
  rm -f "$picture"
}

game_status=""
# game_running: 0 while the program ($game_pid) runs; once it has ended, its exit status is in
# $game_status and game_pid is emptied.
game_running() {
  [ -n "$game_pid" ] || return 1
  kill -0 "$game_pid" 2>/dev/null && return 0
  game_status=0
  wait "$game_pid" || game_status=$?
  game_pid=""
  return 1
}

shot_count=0
shot=""
# shoot NAME: a picture of the game window's client area (of the whole display while there is no
# window), numbered in order, its path in $shot. Without a window manager the X window is the client
# area. A picture that cannot be taken within 10 s is left out (the colours are then not seen).
shoot() {
  shot_count=$((shot_count + 1))
  shot="$shots/$(printf '%02d' "$shot_count")-$1.png"
  timeout 10 import -window "${window:-root}" "$shot" 2>/dev/null ||
    timeout 10 import -window root "$shot" 2>/dev/null || true
}

# colours_at FILE "X Y RRGGBB" ...: the colours found at the world points in the picture, in order.
colours_at() {
  local file=$1 format="" probe px py size
  shift
  size=$(identify -format '%w %h' "$file" 2>/dev/null) || return 0
  for probe in "$@"; do
    read -r px py <<<"$(world_pixel ${probe% *} $size)"
    format+="%[hex:p{$px,$py}] "
  done
  convert "$file" -format "$format" info: 2>/dev/null | tr 'a-f' 'A-F'
}

# wait_for_colours NAME SECONDS "X Y RRGGBB" ...: screenshots until the colours are there.
wait_for_colours() {
  local name=$1 seconds=$2 expected="" probe got=""
  shift 2
  for probe in "$@"; do expected+="${probe##* } "; done
  expected=$(echo "${expected% }" | tr 'a-f' 'A-F')
  local deadline=$((SECONDS + seconds))
  while :; do
    shoot "$name"
    got=$(colours_at "$shot" "$@")
    [ "${got% }" = "$expected" ] && return 0
    if [ $SECONDS -ge $deadline ]; then
      game_running || fail "$name: the program ended with status $game_status before its colours showed; last screenshot $shot"
      fail "$name: expected colours $expected at world points (x y RRGGBB: $*), saw ${got% } within $seconds s; last screenshot $shot"
    fi
    rm -f "$shot"
    shot_count=$((shot_count - 1))
    sleep 0.3
  done
}

# focus: gives the game window the keyboard focus (it goes to whatever was clicked last), waiting at
# most 10 s for it.
focus() {
  timeout 10 xdotool windowfocus --sync "$window" || fail "the game window did not take the keyboard focus within 10 s"
}

# press KEY: focus the window, then hold the key across a few frames (the game reads a press and a
# release within one frame as no press).
press() {
  focus
  xdotool keydown "$1"
  sleep 0.2
  xdotool keyup "$1"
}

# listing FOLDER: every file below FOLDER with its size and time, every folder with its time.
listing() {
  (cd "$1" && { find . -type f -printf '%p %s %T@\n'; find . -type d -printf '%p folder %T@\n'; } | sort)
}

# to_first_title_column: with the game's window focused, moves the pointer left, past the title
# screen's first column, and a little down (only motion on both axes moves the highlight).
to_first_title_column() {
  for _ in $(seq 12); do
    xdotool mousemove_relative -- -100 3
    sleep 0.03
  done
  sleep 0.2
}

# click: the left button, held across a few frames (a press and a release within one frame is no press).
click() {
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}

# pointer_location: "X Y", where the pointer is on the display.
pointer_location() {
  xdotool getmouselocation | sed -n 's/^x:\([0-9-]*\) y:\([0-9-]*\) .*/\1 \2/p'
}

# pause_and_play_on NAME PAUSED PLAYING: P pauses the full-screen game: the colours of the array
# named PAUSED show, and the pointer, let go, stays where it is moved; P again plays on: the colours
# of the array named PLAYING, and the pointer taken back to the centre of the display. Screenshots
# are named after NAME.
pause_and_play_on() {
  local -n paused_probes=$2 playing_probes=$3
  local x y centre="$((screen_width / 2)),$((screen_height / 2))"
  press p
  wait_for_colours "$1-paused" 10 "${paused_probes[@]}"
  xdotool mousemove_relative -- -300 -200
  sleep 0.5
  read -r x y <<<"$(pointer_location)"
  [ "$x,$y" != "$centre" ] || fail "$1: the pointer was held at the centre while the game was paused"
  press p
  wait_for_colours "$1-played-on" 10 "${playing_probes[@]}"
  sleep 0.5
  read -r x y <<<"$(pointer_location)"
  [ "$x,$y" = "$centre" ] || fail "$1: the pointer is at $x,$y after playing on, not taken back to the centre $centre"
}

# check_frame_trace TOOL TRACE FOLDER [WHO]: the trace tool TOOL (a native klonvara-frametrace) reads
# the frame trace TRACE a run wrote, and its summary (kept in FOLDER, and printed) has the
# presentation row. Stops through the caller's fail, its message opened by WHO.
check_frame_trace() {
  local summary="$3/frame-trace-summary.txt"
  "$1" "$2" >"$summary" 2>&1 ||
    { cat "$summary" >&2; fail "${4:+$4: }klonvara-frametrace could not read the run's frame trace"; }
  grep -q '^present ' "$summary" || fail "${4:+$4: }the frame trace summary has no presentation row"
  sed 's/^/  frame trace: /' "$summary"
}
