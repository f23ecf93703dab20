#!/usr/bin/env bash
# The real program in its window under Xvfb, driven by real input from
# xdotool, at scales 1 to 4: a quick click on the RED colour cell, then
# Box chosen and a box dragged on the canvas. A screenshot of the display
# must show the colour swatch and the box in red, the window must show
# exactly the screen's pixels (the program's own --shot of its last
# screen, each pixel a block of SCALE x SCALE, the pointer arrow aside),
# and Esc must end the program with status 0.
#
#   tests/e2e/desktop_window.sh path/to/kolvex
set -u

kolvex=${1:?usage: desktop_window.sh path/to/kolvex}
name=desktop_window

source "$(dirname "$0")/lib/common.sh"

need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import convert compare
need_program

make_work
XVFB_SIZE=2600x2000 start_xvfb -noreset
# Under AddressSanitizer: the display libraries (D-Bus, and the GL driver,
# unloaded before the leak check runs) leave allocations behind at exit that
# are not ours. The program's own leaks are the unit tests' to catch.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

yellow=255,255,85 red=170,0,0 black=0,0,0

# at X Y...: each screen point "X Y" as the window point at the centre of
# its block at scale $scale (extra words after a point are kept).
at() {
  local check out=() px py rest
  for check in "$@"; do
    read -r px py rest <<<"$check"
    out+=("$((px * scale + scale / 2)) $((py * scale + scale / 2))${rest:+ $rest}")
  done
  printf '%s\n' "${out[@]}"
}
# look WHAT CHECK...: expect with the checks' points in screen pixels.
look() {
  local what=$1 checks
  shift
  mapfile -t checks < <(at "$@")
  expect "$what at scale $scale" "${checks[@]}"
}
move() { at "$1 $2"; }

for scale in 1 2 3 4; do
  "$kolvex" --scale "$scale" --date 01-02-2027 --shot "$work/screen.png" \
    >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  wait_for_window

  # The window's place on the display, and its size: 640 x 480 times the scale.
  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = $((640 * scale)) ] && [ "$HEIGHT" = $((480 * scale)) ] ||
    fail "window is ${WIDTH}x${HEIGHT} at scale $scale"
  xdotool windowfocus "$window" 2>/dev/null

  look "the start screen" "56 200 $yellow" "635 300 $yellow" "300 200 $black"

  # A quick click (press and release within microseconds) on RED must not be lost.
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(move 42 430) click 1
  look "the swatch after a quick click on RED" "30 350 $red"

  # Box: press its label, then press on the canvas, drag and release.
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(move 30 120) mousedown 1 sleep 0.1 mouseup 1 sleep 0.2
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(move 200 150) mousedown 1 sleep 0.3
  for step in 1 2 3 4 5; do
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(move $((200 + 20 * step)) $((150 + 20 * step))) sleep 0.05
  done
  # shellcheck disable=SC2046
  xdotool sleep 0.2 mouseup 1 sleep 0.2 mousemove --window "$window" $(move 600 300)
  look "the box from (200,150) to (300,250)" \
    "250 150 $red" "250 250 $red" "200 200 $red" "300 200 $red" "200 150 $red" "300 250 $red" \
    "250 200 $black" "250 140 $black" "310 200 $black" "30 350 $red" "600 300 0,0,0" "601 302 255,255,255"

  # The window as shown, the arrow (11 x 19 at its tip, 600,300) blacked out.
  arrow="rectangle $((600 * scale)),$((300 * scale)) $((611 * scale - 1)),$((319 * scale - 1))"
  sleep 0.3
  import -window "$window" "$work/window.png"
  convert "$work/window.png" -fill black -draw "$arrow" "$work/shown.png"

  # Esc ends the program with status 0.
  xdotool key Escape
  expect_exit_after_esc
  convert "$work/screen.png" -filter point -resize $((100 * scale))% -fill black -draw "$arrow" \
    "$work/wanted.png"
  differing=$(compare -metric AE "$work/shown.png" "$work/wanted.png" null: 2>&1) ||
    fail "at scale $scale the window differs from the screen in $differing pixels"
done
echo "$name: passed"
