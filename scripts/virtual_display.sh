# Sourced by the end-to-end scripts: a virtual display to run a program on, where a point of the
# game's world lands in a picture of it (view_runner: the path of a native klonvara-headless, set by
# the caller), the pointer and its button, and the check of a run's frame trace.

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

# world_pixel X Y WIDTH HEIGHT: "COLUMN ROW" of world point (X, Y) in a picture of that size, rows
# counted from the top, as the game's own view puts it.
world_pixel() {
  "$view_runner" --size "$3x$4" --world-pixel "$1,$2"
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
