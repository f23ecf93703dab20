#!/usr/bin/env bash
# The real program in its window under Xvfb, driven by real input from
# xdotool: a quick click on the RED colour cell, then Box chosen and a box
# dragged on the canvas. A screenshot of the display must show the colour
# swatch and the box in red, and Esc must end the program with status 0.
#
#   tests/e2e/desktop_window.sh path/to/kolvex
set -u

kolvex=${1:?usage: desktop_window.sh path/to/kolvex}
name=desktop_window

source "$(dirname "$0")/lib/common.sh"

need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import convert
need_program

make_work
start_xvfb -noreset
# Under AddressSanitizer: the display libraries (D-Bus, and the GL driver,
# unloaded before the leak check runs) leave allocations behind at exit that
# are not ours. The program's own leaks are the unit tests' to catch.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$kolvex" --scale 1 --date 01-02-2027 >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

wait_for_window

# The window's place on the display, and its size: 640 x 480 at scale 1.
X=0 Y=0 WIDTH=0 HEIGHT=0
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 640x480"
xdotool windowfocus "$window" 2>/dev/null

yellow=255,255,85 red=170,0,0 black=0,0,0

expect "the start screen" "56 200 $yellow" "635 300 $yellow" "300 200 $black"

# A quick click (press and release within microseconds) on RED must not be lost.
xdotool mousemove --window "$window" 42 430 click 1
expect "the swatch after a quick click on RED" "30 350 $red"

# Box: press its label, then press on the canvas, drag and release.
xdotool mousemove --window "$window" 30 120 mousedown 1 sleep 0.1 mouseup 1 sleep 0.2
xdotool mousemove --window "$window" 200 150 mousedown 1 sleep 0.3
for step in 1 2 3 4 5; do
  xdotool mousemove --window "$window" $((200 + 20 * step)) $((150 + 20 * step)) sleep 0.05
done
xdotool sleep 0.2 mouseup 1 sleep 0.2 mousemove --window "$window" 600 300
expect "the box from (200,150) to (300,250)" \
  "250 150 $red" "250 250 $red" "200 200 $red" "300 200 $red" "200 150 $red" "300 250 $red" \
  "250 200 $black" "250 140 $black" "310 200 $black" "30 350 $red"

# Esc ends the program with status 0.
xdotool key Escape
expect_exit_after_esc
echo "$name: passed"
