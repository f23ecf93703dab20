#!/usr/bin/env bash
# The keyboard as the mouse, and the loupe, in a real window under Xvfb at
# scales 1 and 2, driven by keys alone (xdotool key, never a mouse event):
# Tab and Space choose RED and then Box, the arrows with Space held drag a
# box on the canvas. Then F2 shows the loupe: the window differs from the
# program's own screen (its --shot) only inside the loupe's box, with the
# grid between its pixels at scale 2; F2 again hides it and the window is
# the screen again, the pointer arrow aside; at scale 2 also through an SDL
# renderer. At scale 1 the picture is saved as "A B" through FILE, SAVEAS
# by keys too (the blank typed with Space). Esc ends each run with status
# 0. Last, a --record run chooses RED by keys, and its replay shows the
# same screen.
#
#   tests/e2e/keyboard_pointer.sh path/to/kolvex
set -u

kolvex=${1:?usage: keyboard_pointer.sh path/to/kolvex}
name=keyboard_pointer

source "$(dirname "$0")/lib/common.sh"

need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import convert compare
need_program

make_work
XVFB_SIZE=2000x1500 start_xvfb -noreset
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

red=170,0,0 black=0,0,0 grid=128,128,128

# times N KEY: KEY N times over, as xdotool key's arguments.
times() { for _ in $(seq "$1"); do printf '%s ' "$2"; done; }
# keys KEY...: typed into the window, then a moment for the program.
keys() {
  # shellcheck disable=SC2068
  xdotool key --delay 15 $@
  sleep 0.3
}
# look WHAT "X Y R,G,B"...: checks at screen pixels, each taken at the
# centre of its block at the scale.
look() {
  local what=$1 check px py colour checks=()
  shift
  for check in "$@"; do
    read -r px py colour <<<"$check"
    checks+=("$((px * scale + scale / 2)) $((py * scale + scale / 2)) $colour")
  done
  expect "$what at scale $scale" "${checks[@]}"
}
# blackout PNG OUT RECT...: PNG with each screen rectangle "X0 Y0 X1 Y1"
# (exclusive) painted black, at the scale.
blackout() {
  local from=$1 to=$2 rect x0 y0 x1 y1 draw=()
  shift 2
  for rect in "$@"; do
    read -r x0 y0 x1 y1 <<<"$rect"
    draw+=(-draw "rectangle $((x0 * scale)),$((y0 * scale)) $((x1 * scale - 1)),$((y1 * scale - 1))")
  done
  convert "$from" -fill black "${draw[@]}" "$to"
}
differing() { compare -metric AE "$1" "$2" null: 2>&1; }

# The program starts in $work, where SAVEAS writes.
kolvex=$(cd "$(dirname "$kolvex")" && pwd)/$(basename "$kolvex")

# Scale 1 and 2 drawn into the window's own pixels, and scale 2 once more
# through an SDL renderer (which draws the grid apart from the screen).
for run in "1 surface" "2 surface" "2 software"; do
  read -r scale presenter <<<"$run"
  renderer=()
  [ "$presenter" = software ] && renderer=(SDL_RENDER_DRIVER=software)
  (cd "$work" && exec env "${renderer[@]}" "$kolvex" --scale "$scale" --date 01-02-2027 \
    --shot "$work/screen.png") >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  wait_for_window
  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowfocus "$window" 2>/dev/null
  sleep 0.3

  # Tab from the canvas goes to the first button (Paint), eleven more to
  # RED; Space clicks it. Ten Shift+Tabs back is Box.
  keys Tab "$(times 11 Tab)" space
  look "the swatch after Tab and Space on RED" "30 350 $red"
  keys "$(times 10 shift+Tab)" space
  # From Box's middle (30, 120) to (200, 150): 170 = 21 x 8 + 2, 30 = 3 x 8 + 6.
  keys "$(times 21 shift+Right)" Right Right "$(times 3 shift+Down)" "$(times 6 Down)"
  xdotool keydown space
  sleep 0.3
  keys "$(times 12 shift+Right)" "$(times 4 Right)" "$(times 12 shift+Down)" "$(times 4 Down)"
  xdotool keyup space
  sleep 0.3
  # (300, 250) itself lies under the arrow's tip.
  look "the box from (200,150) to (300,250)" \
    "250 150 $red" "250 250 $red" "200 200 $red" "300 200 $red" "200 150 $red" "299 250 $red" \
    "250 200 $black" "250 140 $black" "310 200 $black" "30 350 $red"

  if [ "$run" = "1 surface" ]; then
    # From the canvas Tab goes to Paint, six more to FILE; SAVEAS is the
    # second of the four slots FILE binds, after the 22 buttons: 17 on.
    keys Tab "$(times 6 Tab)" space "$(times 17 Tab)" space
    look "the SaveAs dialogue over the box" "250 150 $black"
    keys 5 Return
    sleep 0.5
    keys A space B Return
    look "the box back after saving" "250 150 $red"
    [ -f "$work/A B.QZ1" ] || fail "no A B.QZ1 after SAVEAS by keys: $(ls "$work")"
    # Back from SAVEAS's middle (285, 19) to (300, 250): 15 = 8 + 7, 231 = 28 x 8 + 7.
    keys shift+Right "$(times 7 Right)" "$(times 28 shift+Down)" "$(times 7 Down)"
  fi

  # The pointer at (300, 250): the loupe stands top right, 322 x 258.
  arrow="300 250 311 269" loupe="318 0 640 258"
  keys F2
  # The box's bottom side enlarged: (270, 250) shows at (359, 122).
  look "the loupe shown" "359 122 $red"
  if [ "$scale" -ge 2 ]; then
    # The grid line between the first two enlarged pixels: the left column
    # of window pixels of screen pixel 323; beside it, the second enlarged
    # pixel of its third row, (261, 222) of the canvas.
    expect "the loupe's grid at scale $scale" "$((323 * scale)) $((10 * scale + 1)) $grid" \
      "$((323 * scale + 1)) $((10 * scale + 1)) $black"
  fi
  import -window "$window" "$work/with.png"
  keys F2
  look "the loupe hidden" "359 122 $black"
  import -window "$window" "$work/without.png"

  keys Escape
  expect_exit_after_esc
  convert "$work/screen.png" -filter point -resize $((100 * scale))% "$work/wanted.png"
  blackout "$work/wanted.png" "$work/wanted_arrow.png" "$arrow"
  blackout "$work/wanted.png" "$work/wanted_both.png" "$arrow" "$loupe"
  blackout "$work/with.png" "$work/with_arrow.png" "$arrow"
  blackout "$work/with.png" "$work/with_both.png" "$arrow" "$loupe"
  blackout "$work/without.png" "$work/without_arrow.png" "$arrow"

  n=$(differing "$work/with_both.png" "$work/wanted_both.png") ||
    fail "at scale $scale the window with the loupe differs outside it in $n pixels"
  if n=$(differing "$work/with_arrow.png" "$work/wanted_arrow.png"); then
    fail "at scale $scale F2 showed no loupe"
  fi
  n=$(differing "$work/without_arrow.png" "$work/wanted_arrow.png") ||
    fail "at scale $scale the window after F2 again differs from the screen in $n pixels"
done

# A recorded run: Tab and Space choose RED there too (the recording passes
# the buttons on to the window), and the replay shows what the run showed.
(cd "$work" && exec "$kolvex" --scale 1 --date 01-02-2027 --record "$work/R.txt" \
  --shot "$work/recorded.png") >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wait_for_window
xdotool windowfocus "$window" 2>/dev/null
sleep 0.3
keys Tab "$(times 11 Tab)" space
keys Escape
expect_exit_after_esc
swatch=$(convert "$work/recorded.png" -format '%[pixel:p{30,350}]' info:)
[ "$swatch" = "srgb(170,0,0)" ] || fail "the recorded run's swatch is $swatch, not RED"
"$kolvex" --script "$work/R.txt" --shot "$work/replayed.png" 2>"$work/replay.err" ||
  fail "the replay failed: $(cat "$work/replay.err")"
n=$(differing "$work/recorded.png" "$work/replayed.png") ||
  fail "the replay differs from the recorded run in $n pixels"
echo "$name: passed"
