#!/usr/bin/env bash
# Full screen on an X display with no window manager, where a request for
# full screen changes nothing on the display: the program starts with
# --fullscreen, Alt+Enter toggles twice, and each time the whole 640 x 480
# screen must stand inside the window as the display really has it (its
# corners in sight, a click on a colour cell selecting that colour). Then a
# --scale too large for the display is lowered, with one line saying so.
#
#   tests/e2e/desktop_fullscreen.sh path/to/kolvex
set -u

kolvex=${1:?usage: desktop_fullscreen.sh path/to/kolvex}
name=desktop_fullscreen

source "$(dirname "$0")/lib/common.sh"

need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import convert
need_program

make_work
start_xvfb -noreset
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

yellow=255,255,85 red=170,0,0 blue=0,0,170 black=0,0,0 white=255,255,255

# Where the screen stands in the window as the display has it now: the
# largest whole factor that fits, centred.
layout() {
  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  scale=$((WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480))
  [ "$scale" -ge 1 ] || fail "the window is ${WIDTH}x${HEIGHT}"
  left=$(((WIDTH - 640 * scale) / 2)) top=$(((HEIGHT - 480 * scale) / 2))
}
# Window point of screen point (x, y): the centre of its block.
wx() { echo $((left + $1 * scale + scale / 2)); }
wy() { echo $((top + $1 * scale + scale / 2)); }
# whole WHAT COLOUR X Y: the screen's four corners (the top bar's and the
# colour grid's edges) in sight, then a click on the cell at (X, Y) makes
# COLOUR the swatch. Alt+Enter is taken in the program's own time and may
# change the window's size and place: the pointer is moved to screen point
# (600, 300) as the window stands now, and the layout is only trusted once
# the program's arrow is drawn there (so it has taken everything sent
# before) and the window stood the same before and after the screenshot.
whole() {
  local what=$1 colour=$2 cx=$3 cy=$4 before end=$((SECONDS + 30))
  while :; do
    layout
    before="$WIDTH $HEIGHT $X $Y"
    xdotool mousemove --window "$window" "$(wx 600)" "$(wy 300)"
    shot_holds "$(wx 56) $(wy 200) $yellow" "$(wx 635) $(wy 300) $yellow" \
      "$(wx 300) $(wy 200) $black" "$(wx 639) $(wy 479) $black" "$(wx 601) $(wy 302) $white" &&
      layout && [ "$WIDTH $HEIGHT $X $Y" = "$before" ] && break
    running "$app_pid" || fail "$what: the program ended early: $(cat "$work/stderr")"
    [ "$SECONDS" -lt "$end" ] || fail "$what: the screen inside the ${WIDTH}x${HEIGHT} window:$found"
    sleep 0.2
  done
  xdotool mousemove --window "$window" "$(wx "$cx")" "$(wy "$cy")" mousedown 1 sleep 0.05 mouseup 1
  expect "$what: the swatch after a click" "$(wx 30) $(wy 350) $colour"
}

"$kolvex" --fullscreen --date 01-02-2027 >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wait_for_window
xdotool windowfocus "$window" 2>/dev/null
whole "started in full screen" "$blue" 42 370
first="$WIDTH $HEIGHT $X $Y"
xdotool key --window "$window" alt+Return
whole "after one Alt+Enter" "$red" 42 430
xdotool key --window "$window" alt+Return
whole "after two" "$blue" 42 370
[ "$WIDTH $HEIGHT $X $Y" = "$first" ] ||
  fail "the window moved or changed size: from $first to $WIDTH $HEIGHT $X $Y"
xdotool key Escape
expect_exit_after_esc
[ -s "$work/stderr" ] && fail "messages on standard error: $(cat "$work/stderr")"

# --scale 9 on a 1400 x 1000 display: 2 is the largest that fits.
"$kolvex" --scale 9 --date 01-02-2027 >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wait_for_window
layout
[ "$WIDTH $HEIGHT" = "1280 960" ] || fail "--scale 9 opened ${WIDTH}x${HEIGHT}, expected 1280x960"
xdotool windowfocus "$window" 2>/dev/null
xdotool key Escape
expect_exit_after_esc
[ "$(wc -l <"$work/stderr")" = 1 ] && grep -q -e "--scale 9 .*using 2" "$work/stderr" ||
  fail "expected one line about --scale 9 on standard error, got: $(cat "$work/stderr")"
echo "$name: passed"
