#!/usr/bin/env bash
# The Windows program: cross-built with mingw-w64 through the windows preset without a warning, importing
# only system DLLs, carrying its icon and version, packed into the players' zip with its README.txt, and
# run from that zip under Wine on a virtual display: --version and a refused argument, then three runs:
# silent (no sound card, writing a frame trace that the trace tool reads), started from another folder
# (the pack found beside the exe), and with a sound device. The window covers the display and shows
# the game, F11 switches to the window and back, the mouse starts a mode, P pauses it (the picture
# dimmed under its panel, the pointer let go) and plays it on, Escape on the title screen
# (and Alt+F4) ends it with status 0, and nothing is written beside it but the save file. The silent
# run records its session, which the native headless runner replays to the picture it ended on. The
# headless runner, built for Windows too, draws and ends as the native one does. The exe carries no
# debug sections; its window shows the program's icon; unpacked into a read-only folder it keeps
# its save and config.txt in %APPDATA%\Klonvara.
set -euo pipefail

# Title screen checks (its background and banner colours, and starting "BREAK\OUT" from it with the
# mouse): 1 once the game draws its title screen; 0 skips them and leaves the build, window, F11,
# pointer, sound, Escape, Alt+F4 and file checks.
KLONVARA_WINE_TITLE=${KLONVARA_WINE_TITLE:-1}

cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/virtual_display.sh
native=${KLONVARA_WINE_NATIVE_BUILD:-build/test}   # the native build whose generator makes the pack
build=build/windows                                  # the windows preset's folder
shots="$root/$build/wine-smoke"                      # every screenshot the checks took, kept after the run
version=$(sed -n 's/^project(Klonvara VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)   # the project's version

screen_width=1920
screen_height=1080
# The only DLLs the program may import: the system's own.
system_dlls=(GDI32.dll KERNEL32.dll msvcrt.dll USER32.dll WINMM.dll)

fail() {
  echo "windows: FAILED: $*" >&2
  [ -n "${game_log:-}" ] && [ -s "$game_log" ] && grep -v -e '^ALSA lib' -e ':trace:' "$game_log" | tail -n 40 | sed 's/^/  wine: /' >&2
  [ -d "$shots" ] && echo "windows: screenshots in $shots" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
export WINEPREFIX="$work/prefix"   # fresh, and owned by whoever runs this
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs over the game: the program needs neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    timeout 10 wineserver -w >/dev/null 2>&1 || true
  fi
  stop_programs "$game_pid" "$xvfb_pid"
  chattr -R -i "$work/read-only" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- the pack, from the native build's generator -------------------------------------------------
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/native-configure.log" 2>&1 ||
    { cat "$work/native-configure.log" >&2; fail "configuring the native build $native failed"; }
fi
cmake --build "$native" -j "$(nproc)" --target klonvara-assets klonvara-app-icon klonvara-headless klonvara-frametrace >"$work/native-build.log" 2>&1 ||
  { tail -n 40 "$work/native-build.log" >&2; fail "making the asset pack, the icon and the headless runner in $native failed"; }
pack="$root/$native/bin/data/assets.pak"
icon="$root/$native/icons/klonvara.ico"
view_runner="$root/$native/bin/klonvara-headless"   # where world points land in the screenshots
[ -f "$pack" ] || fail "no asset pack at $pack"
[ -f "$icon" ] || fail "no program icon at $icon"

# --- the cross build: the windows preset, every warning an error ---------------------------------
cmake --preset windows "-DKLONVARA_PACK=$pack" "-DKLONVARA_ICON=$icon" -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring the windows preset failed"; }
if ! cmake --build --preset windows -j "$(nproc)" >"$work/build.log" 2>&1; then
  grep -E 'warning|error' "$work/build.log" | head -n 40 >&2 || tail -n 40 "$work/build.log" >&2
  fail "the Windows build failed or warned (warnings are errors here; lines above)"
fi
if grep -E '^[^ ]+:[0-9]+(:[0-9]+)?: warning:' "$work/build.log" >&2; then
  fail "the Windows build printed compiler warnings (above)"
fi
exe="$build/bin/klonvara.exe"
zip="$build/klonvara-windows.zip"
[ -f "$exe" ] || fail "no program at $exe"
[ -f "$zip" ] || fail "no players' zip at $zip"
echo "windows: klonvara.exe and its zip build without warnings"

# --- what the program needs of the system ---------------------------------------------------------
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "objdump found no imported DLLs in $exe"
for dll in $imports; do
  allowed=0
  for system_dll in "${system_dlls[@]}"; do
    [ "${dll,,}" = "${system_dll,,}" ] && allowed=1
  done
  [ "$allowed" = 1 ] || fail "$exe imports $dll, which is not one of the system's DLLs (${system_dlls[*]}); all imports: $(echo $imports)"
done
echo "windows: the program imports only $(echo $imports)"
manifest_lines=$(strings -a "$exe" | grep -c '<dpiAware[^>]*>true/pm</dpiAware>' || true)
[ "$manifest_lines" -ge 1 ] || fail "$exe carries no DPI-aware application manifest"
echo "windows: the program declares itself DPI-aware"

# The icon (one group of seven sizes, 16 to 256) and the version, as windres reads them back.
resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>&1) || fail "windres cannot read the resources of $exe: $resources"
# (grep reads here-strings: with pipefail, a grep -q that stops early would fail the echo feeding it)
grep -q 'RT_GROUP_ICON' <<<"$resources" && grep -q 'Has 7 elements' <<<"$resources" ||
  fail "$exe carries no icon group of seven sizes"
grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" ||
  fail "$exe carries no version resource with the project's version"
grep -q 'VALUE "LegalCopyright", "[^"]*MIT licence' <<<"$resources" || fail "$exe does not name its licence"
echo "windows: the program carries its icon and its version"
debug_sections=$(x86_64-w64-mingw32-objdump -h "$exe" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
[ -z "$debug_sections" ] || fail "$exe carries debug sections: $debug_sections"
echo "windows: the program is stripped ($(stat -c %s "$exe") bytes)"

zip_listing=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
[ "$zip_listing" = "LICENSE.txt README.txt data/assets.pak klonvara.exe " ] ||
  fail "the players' zip holds '$zip_listing', expected klonvara.exe, data/assets.pak, README.txt and LICENSE.txt"
grep -q $'^MIT License\r$' <<<"$(unzip -p "$zip" LICENSE.txt)" || fail "the zip's LICENSE.txt is not the MIT licence in Windows lines"
grep -q $'^- F11 switches between full screen and a window.\r$' <<<"$(unzip -p "$zip" README.txt)" ||
  fail "the zip's README.txt does not say how to play, in Windows lines"
folder="$work/game"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
cmp -s "$folder/klonvara.exe" "$exe" || fail "the zip's klonvara.exe is not the one just built"
cmp -s "$folder/data/assets.pak" "$pack" || fail "the zip's data/assets.pak is not the generated pack"
echo "windows: the players' zip holds klonvara.exe, data/assets.pak, README.txt and LICENSE.txt"

# --- the display and Wine -------------------------------------------------------------------------
rm -rf "$shots"
mkdir -p "$shots"
start_virtual_display "$screen_width" "$screen_height" "$work"

# A new prefix takes several seconds to set up; done first, so the game's own start is timed alone.
mkdir -p "$WINEPREFIX"
timeout 120 wine wineboot --init >"$work/wineboot.log" 2>&1 ||
  { grep -v '^ALSA lib' "$work/wineboot.log" >&2; fail "setting up a fresh Wine prefix did not finish within 120 s"; }
echo "windows: a fresh Wine prefix is ready"

# --- the headless runner, built for Windows ---------------------------------------------------------
# The same frames from the same seed give the same picture and the same status line on both systems.
headless_exe="$build/bin/klonvara-headless.exe"
[ -f "$headless_exe" ] || fail "no headless runner at $headless_exe"
headless_folder="$work/headless"
mkdir -p "$headless_folder/data"
cp "$pack" "$headless_folder/data/assets.pak"
cp "$headless_exe" "$headless_folder/"
headless_args=(--frames 30 --start 0 --seed 7)
"$native/bin/klonvara-headless" --data "$headless_folder" "${headless_args[@]}" --shot "30:$work/native-frame.png" \
  >"$work/native-status.txt" || fail "the native headless runner failed"
(cd "$headless_folder" && timeout 120 wine klonvara-headless.exe "${headless_args[@]}" --shot 30:frame.png) \
  >"$work/wine-output.txt" 2>"$work/wine-headless.log" ||
  { cat "$work/wine-headless.log" >&2; fail "klonvara-headless.exe failed under Wine"; }
# Windows ends its text lines with CR LF.
tr -d '\r' <"$work/wine-output.txt" >"$work/wine-status.txt"
cmp -s "$work/native-status.txt" "$work/wine-status.txt" ||
  fail "klonvara-headless.exe ended with '$(cat "$work/wine-status.txt")', the native runner with '$(cat "$work/native-status.txt")'"
cmp -s "$work/native-frame.png" "$headless_folder/frame.png" ||
  { cp "$headless_folder/frame.png" "$shots/headless-wine-frame.png"; fail "klonvara-headless.exe drew another frame 30 than the native runner (kept in $shots)"; }
echo "windows: the headless runner draws and ends as on Linux"

# --- helpers --------------------------------------------------------------------------------------
# wait_for_client NAME SECONDS full|windowed: the game window's client area covers the display at
# (0, 0), or is a window smaller than the display away from its corner (the 1280x720 window less its
# frame; without a window manager the frame is not drawn, but it is there).
wait_for_client() {
  local name=$1 deadline=$((SECONDS + $2)) want=$3 geometry="" width height x y
  while :; do
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | tr '\n' ' ')
    read -r x y width height <<<"$(echo "$geometry" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\) .*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p')" || true
    if [ -n "${height:-}" ]; then
      if [ "$want" = full ]; then
        [ "$x,$y,$width,$height" = "0,0,$screen_width,$screen_height" ] && return 0
      else
        [ "$width" -le 1280 ] && [ "$height" -le 720 ] && [ "$width" -ge 1200 ] && [ "$height" -ge 600 ] &&
          [ "$x" -ge 0 ] && [ "$y" -gt 0 ] && return 0
      fi
    fi
    if [ $SECONDS -ge $deadline ]; then
      shoot "$name"
      fail "$name: expected a $want window within $2 s, the client area is: ${geometry:-gone}; last screenshot $shot"
    fi
    sleep 0.3
  done
}

# Colours at world points, as the headless runner draws them from the same pack: the paddle at rest
# (drawn every frame), the title's background and banner, and the arena and the frame outside its
# walls of "BREAK\OUT" once it has settled.
scene="$work/scene"
mkdir -p "$scene/data"
cp "$pack" "$scene/data/assets.pak"
scene_colours paddle_colours "$scene" 30 "" "0 -40" "5 -40"
scene_colours title_colours "$scene" 30 "" "0 -47" "-86 -47" "86 -47" "-30 22" "30 22"
scene_colours breakout_colours "$scene" 120 "--start 0" "0 -47" "80 -47" "-88 -20" "88 -20" "-88 20"
# The same play paused: the arena and its frame dimmed, the panel over them.
printf '119 0 0 P\n' >"$scene/pause.txt"
scene_colours paused_colours "$scene" 120 "--start 0 --input $scene/pause.txt" "80 -47" "-88 -20" "-50 10"

# --- the runs -------------------------------------------------------------------------------------
# run_game NAME MODE PLAY END [VAR=VALUE...]: starts the program from its folder under Wine with the
# given environment, checks that its window is in MODE (full or windowed), its picture and its title
# screen, runs the function PLAY, ends the program with the key END (Escape on the title screen, or
# alt+F4) and checks that it ended with status 0 and that nothing but the save file was written.
# Screenshots are named after the run.
run_game() {
  local run=$1 mode=$2 play=$3 end=$4
  shift 4
  listing "$folder" >"$work/before.txt"
  game_log="$work/$run.log"
  # shellcheck disable=SC2086  # the program's arguments, a list of words
  (cd "$start_in" && exec env "$@" wine "$folder/klonvara.exe" ${game_arguments:-}) >"$game_log" 2>&1 &
  game_pid=$!

  window=""
  local deadline=$((SECONDS + 60))
  while [ -z "$window" ]; do
    window=$(xdotool search --onlyvisible --name '^Klonvara$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    if ! game_running; then
      shoot "$run-no-window"
      fail "$run: the program ended with status $game_status before its window appeared"
    fi
    if [ $SECONDS -ge $deadline ]; then
      shoot "$run-no-window"
      fail "$run: no window titled Klonvara appeared within 60 s; last screenshot $shot"
    fi
    sleep 0.5
  done
  echo "windows: $run: the window appeared"

  wait_for_colours "$run-picture" 30 "${paddle_colours[@]}"
  echo "windows: $run: the game's picture shows, the right way up"
  # The game has had its first frame, so the configuration file has been read.
  wait_for_client "$run-$mode" 20 "$mode"
  if [ "$mode" = full ]; then
    echo "windows: $run: the window covers the display"
  else
    echo "windows: $run: the game is in its decorated window"
  fi
  if [ "$KLONVARA_WINE_TITLE" = 1 ]; then
    wait_for_colours "$run-title" 15 "${title_colours[@]}"
    echo "windows: $run: the title screen shows"
  else
    echo "SKIPPED: title screen colours"
  fi

  "$play" "$run"

  press "$end"
  deadline=$((SECONDS + 15))
  while game_running; do
    if [ $SECONDS -ge $deadline ]; then
      shoot "$run-still-running"
      fail "$run: the program still runs 15 s after $end on the title screen; last screenshot $shot"
    fi
    sleep 0.2
  done
  [ "$game_status" -eq 0 ] || fail "$run: $end on the title screen ended the program with status $game_status, expected 0"
  echo "windows: $run: $end on the title screen ends the program with status 0"

  # Nothing written beside the program but the save file (data\save.klv, which changes its folder).
  listing "$folder" >"$work/after.txt"
  local changed
  changed=$(diff "$work/before.txt" "$work/after.txt" | sed -n 's/^[<>] \([^ ]*\) .*/\1/p' | sort -u |
    grep -vx -e './data/save.klv' -e './data' || true)
  if [ -n "$changed" ]; then
    diff -u "$work/before.txt" "$work/after.txt" >&2 || true
    fail "$run: the program changed files in its folder other than data/save.klv: $(echo $changed)"
  fi
  echo "windows: $run: nothing written beside the program but the save file"
}

# play_f4_alone RUN: F4 without Alt does not end the program.
play_f4_alone() {
  local run=$1
  press F4
  sleep 1
  game_running || fail "$run: F4 alone ended the program (status $game_status)"
  echo "windows: $run: F4 alone does not end the program"
}

# play_window_and_mouse RUN: F11 to the 1280x720 window and back; then, with the title screen, the
# mouse moves left to the first column and clicks it, "BREAK\OUT" starts, and Escape returns to the
# title screen.
play_window_and_mouse() {
  local run=$1
  # Held past the keyboard's repeat delay: the repeated presses do not toggle again. The window's
  # size is watched while the key is held; it may change once.
  local sizes="" size="" last="" changes=0 hold_end
  focus
  xdotool keydown F11
  hold_end=$((SECONDS + 2))
  while [ $SECONDS -lt $hold_end ]; do
    size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
    if [ -n "$size" ] && [ "$size" != "$last" ]; then
      [ -n "$last" ] && changes=$((changes + 1))
      sizes+="$size "
      last=$size
    fi
    sleep 0.05
  done
  xdotool keyup F11
  [ "$changes" -le 1 ] || fail "$run: holding F11 switched the window $changes times (sizes seen: $sizes)"
  wait_for_client "$run-windowed" 10 windowed
  echo "windows: $run: F11, held, gives the decorated window once"

  # The pointer is held at the centre of the client area, wherever the window is on the desktop.
  local x y width height pointer_x pointer_y
  read -r x y width height <<<"$(xdotool getwindowgeometry "$window" | tr '\n' ' ' |
    sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\) .*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p')"
  sleep 0.3
  read -r pointer_x pointer_y <<<"$(pointer_location)"
  [ "$pointer_x,$pointer_y" = "$((x + width / 2)),$((y + height / 2))" ] ||
    fail "$run: the pointer is at $pointer_x,$pointer_y, not at the centre $((x + width / 2)),$((y + height / 2)) of the window's client area ($width x $height at $x,$y)"
  echo "windows: $run: the pointer is held at the centre of the window"
  press F11
  wait_for_client "$run-full-screen-again" 10 full
  wait_for_colours "$run-picture-again" 10 "${paddle_colours[@]}"
  echo "windows: $run: F11 again covers the display"
  [ "$KLONVARA_WINE_TITLE" = 1 ] || return 0

  # The game warps the pointer back to the centre every frame and reads how far it moved.
  focus
  to_first_title_column
  click
  wait_for_colours "$run-breakout" 10 "${breakout_colours[@]}"
  echo "windows: $run: the mouse started BREAK\\OUT"
  pause_and_play_on "$run" paused_colours breakout_colours
  echo "windows: $run: P pauses the play (the picture dimmed under its panel, the pointer let go), P again plays on"
  press Escape
  wait_for_colours "$run-title-after-escape" 10 "${title_colours[@]}"
  echo "windows: $run: Escape returns to the title screen"
}

# The command line: --version prints and exits, anything else is refused with status 2.
version_out=$(cd "$folder" && wine klonvara.exe --version 2>/dev/null | tr -d '\r') || fail "klonvara.exe --version ended with status $?"
[ "$version_out" = "klonvara $version" ] ||
  fail "klonvara.exe --version printed '$version_out'"
status=0
(cd "$folder" && wine klonvara.exe --windowed >"$work/refused.out" 2>"$work/refused.err") || status=$?
[ "$status" -eq 2 ] || fail "klonvara.exe --windowed ended with status $status, expected 2"
grep -q "unknown argument '--windowed'" "$work/refused.err" || fail "klonvara.exe --windowed did not say why it refused"
echo "windows: --version prints the version, an unknown argument is refused with status 2"

# Without a sound card Wine's DirectSound cannot be opened: the game runs silent on the null device.
# This run writes a frame trace, outside the program's folder, and the native trace tool reads it.
start_in=$folder
trace="$work/frame-trace.txt"
session="$work/session.txt"
game_arguments="--record Z:${session//\//\\}"
run_game silent full play_window_and_mouse Escape "KLONVARA_FRAME_TRACE=$trace"
game_arguments=""
check_frame_trace "$native/bin/klonvara-frametrace" "$trace" "$work" silent
echo "windows: silent: the frame trace holds the run's frames"
head -n 1 "$session" | grep -q '^# klonvara-input version=2 ' || fail "silent: the recording has no session header"
"$native/bin/klonvara-headless" --data "$scene" --input "$session" >"$work/replay.txt" 2>&1 ||
  fail "silent: the recorded session did not replay to its end: $(cat "$work/replay.txt")"
echo "windows: silent: the recorded session replays natively to the same picture ($(grep -c . "$session") lines)"

# Started from another folder (as a shortcut may): the pack, and so the save, are found beside the exe.
start_in="$work/elsewhere"
mkdir -p "$start_in"
run_game elsewhere full play_f4_alone Escape
[ -z "$(ls -A "$start_in")" ] || fail "elsewhere: the program wrote into the folder it was started in: $(ls -A "$start_in")"
echo "windows: elsewhere: nothing written in the folder it was started in"
start_in=$folder

# With ALSA's null device as the default sound card Wine opens DirectSound, so the program plays its
# one-second looping ring; Wine's DirectSound trace shows the ring made, played and written. This run
# has a configuration file that asks for the decorated window, and ends with Alt+F4.
mkdir -p "$work/home"
printf 'pcm.!default { type null }\n' >"$work/home/.asoundrc"
printf 'windowed = true\n' >"$folder/config.txt"
run_game sound windowed play_f4_alone alt+F4 "HOME=$work/home" "WINEDEBUG=-all,trace+dsound"
sound_log="$work/sound.log"
grep -q 'CreateSoundBuffer (bufferbytes=176400)' "$sound_log" ||
  fail "sound: no one-second DirectSound ring was made (Wine's trace has no CreateSoundBuffer of 176400 bytes)"
# Flags 0x18000: precise cursors (DSBCAPS_GETCURRENTPOSITION2) and heard behind other windows (DSBCAPS_GLOBALFOCUS).
grep -q 'CreateSoundBuffer (flags=0x00018000' "$sound_log" ||
  fail "sound: the ring was not made with the flags DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS ($(grep -o 'CreateSoundBuffer (flags=0x[0-9a-f]*' "$sound_log" | head -n 1))"
grep -q 'IDirectSoundBufferImpl_Play (.*,00000000,00000000,00000001)' "$sound_log" ||
  fail "sound: the ring was not started looping"
locks=$(grep -c 'trace:dsound:IDirectSoundBufferImpl_Lock.*Locked' "$sound_log" || true)
[ "$locks" -ge 10 ] || fail "sound: the output loop wrote the ring only $locks times"
echo "windows: sound: the DirectSound ring was made with global focus, played looping and written $locks times"
game_log=""

# play_icon RUN: the window shows the program's icon (the class's large and small ones, which Wine
# hands to the desktop as the window's icon), not the system's default.
play_icon() {
  local icon_data
  icon_data=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON 2>/dev/null | tr -d ' \n') || true
  for size in 32 16; do
    local want got
    want=$(convert "$native/icons/klonvara-$size.png" -depth 8 rgba:- | od -An -v -tu1 -w4 |
      awk '{ printf ",%.0f", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }')
    got=$(grep -o ",$size,$size${want}" <<<",${icon_data#*=}," || true)
    [ -n "$got" ] || fail "$1: the window does not show the program's ${size}x${size} icon (_NET_WM_ICON: ${icon_data:0:80}...)"
  done
  echo "windows: $1: the window shows the program's icon, large and small"
}

# Unpacked into a folder the player may not write (as Program Files): a clear writes the save into
# %APPDATA%\Klonvara\, the next start reads it there, and config.txt is read from there too. The
# headless runner finds its files by the game's rule, so it plays the clear.
folder="$work/read-only"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
cp "$headless_exe" "$folder/"
read_only=0
if [ "$(id -u)" -ne 0 ]; then
  chmod -R a-w "$folder" && read_only=1
elif chattr -R +i "$folder" 2>/dev/null; then
  read_only=1  # root writes past permissions, not past an immutable folder
fi
if [ "$read_only" = 1 ] && ! touch "$folder/data/probe" 2>/dev/null; then
  app_data=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")
  rm -rf "$app_data/Klonvara"
  start_in="$work/elsewhere"
  runner_args=(--size 320x180 --seed 7 --start 0 --autoplay --frames 8000)
  (cd "$start_in" && timeout 120 wine "$folder/klonvara-headless.exe" "${runner_args[@]}") 2>/dev/null | tr -d '\r' >"$work/clear.txt" ||
    fail "read-only: klonvara-headless.exe failed under Wine"
  grep -q ' best=[1-9]' "$work/clear.txt" || fail "read-only: the runner cleared no level: $(cat "$work/clear.txt")"
  [ "$(stat -c %s "$app_data/Klonvara/save.klv" 2>/dev/null)" = 44 ] ||
    fail "read-only: no save was written to %APPDATA%\\Klonvara\\save.klv ($app_data/Klonvara)"
  (cd "$start_in" && timeout 120 wine "$folder/klonvara-headless.exe" --frames 1) 2>/dev/null | tr -d '\r' >"$work/next.txt" ||
    fail "read-only: klonvara-headless.exe failed under Wine at the next start"
  [ "$(grep -o ' best=[^ ]* locked=[^ ]*' "$work/next.txt")" = "$(grep -o ' best=[^ ]* locked=[^ ]*' "$work/clear.txt")" ] ||
    fail "read-only: the next start did not read the save back: '$(cat "$work/next.txt")' after '$(cat "$work/clear.txt")'"
  echo "windows: read-only: a clear wrote the save to %APPDATA%\\Klonvara, and the next start read it"
  printf 'windowed = true\n' >"$app_data/Klonvara/config.txt"
  run_game read-only windowed play_icon alt+F4
  echo "windows: read-only: config.txt was read from %APPDATA%\\Klonvara"
else
  echo "SKIPPED: the read-only game folder (no way to make a folder read-only here)"
fi
echo "windows: passed"
