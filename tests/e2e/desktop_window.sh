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

fail() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed (Debian packages xvfb, xdotool, imagemagick)"
done
[ -x "$kolvex" ] || fail "no program at $kolvex"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# True while the process runs (an ended child stays a zombie until waited for).
running() { [ -e "/proc/$1" ] && ! grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null; }

# Xvfb picks a free display itself and writes its number to fd 5.
Xvfb -displayfd 5 -screen 0 1400x1000x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
# Under AddressSanitizer: the display libraries (D-Bus, and the GL driver,
# unloaded before the leak check runs) leave allocations behind at exit that
# are not ours. The program's own leaks are the unit tests' to catch.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$kolvex" --scale 1 --date 01-02-2027 >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

window=""
for _ in $(seq 400); do
  window=$(xdotool search --name '^Kolvex 2\.0$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  running "$app_pid" || fail "the program ended before its window opened: $(cat "$work/stderr")"
  sleep 0.05
done
[ -n "$window" ] || fail "no window titled \"Kolvex 2.0\" within 20 s"

# The window's place on the display, and its size: 640 x 480 at scale 1.
X=0 Y=0 WIDTH=0 HEIGHT=0
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 640x480"
xdotool windowfocus "$window" 2>/dev/null

# The colour of screen pixel (x, y) in the last screenshot, as "r,g,b".
rgb() {
  local px=$((X + $1)) py=$((Y + $2))
  convert "$work/shot.png" -format \
    "%[fx:int(255*p{$px,$py}.r+0.5)],%[fx:int(255*p{$px,$py}.g+0.5)],%[fx:int(255*p{$px,$py}.b+0.5)]" \
    info:
}
# Takes screenshots until every "x y r,g,b" check holds (at most 15 s).
expect() {
  local what=$1 found check cx cy want got
  shift
  for _ in $(seq 75); do
    import -window root "$work/shot.png" 2>/dev/null || { sleep 0.2; continue; }
    found=""
    for check in "$@"; do
      read -r cx cy want <<<"$check"
      got=$(rgb "$cx" "$cy")
      [ "$got" = "$want" ] || found="$found pixel ($cx,$cy) is $got, expected $want;"
    done
    [ -z "$found" ] && return 0
    running "$app_pid" || fail "$what: the program ended early: $(cat "$work/stderr")"
    sleep 0.2
  done
  fail "$what:$found"
}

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
for _ in $(seq 200); do running "$app_pid" || break; sleep 0.05; done
running "$app_pid" && fail "the program did not end within 10 s of Esc"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status after Esc, expected 0: $(cat "$work/stderr")"
echo "$name: passed"
