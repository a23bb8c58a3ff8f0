# Sourced by the end-to-end scripts: a virtual display to run a program on, and where a point of the
# game's world lands in a picture of it.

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

# world_pixel X Y WIDTH HEIGHT: the pixel of world point (X, Y) in a picture of that size, rows
# counted from the top: the game's view, 100 world units of height on a 16:9 or wider picture.
world_pixel() {
  awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" \
    'BEGIN { s = h * 0.01; printf "%d %d", int(s * x + w * 0.5), int(h - 1 - (s * y + h * 0.5)) }'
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
