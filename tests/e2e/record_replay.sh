#!/usr/bin/env bash
# A session recorded in the real window replays headless to the same screen:
# under Xvfb, `kolvex --record` gets real input from xdotool (a colour click,
# Box chosen, a box dragged, Esc) and writes its own --shot at the end; the
# recording, replayed with --script, must give a byte-identical --shot.
#
#   tests/e2e/record_replay.sh path/to/kolvex
set -u

kolvex=${1:?usage: record_replay.sh path/to/kolvex}
name=record_replay

fail() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

for tool in Xvfb xdotool cmp; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed (Debian packages xvfb, xdotool, diffutils)"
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

running() { [ -e "/proc/$1" ] && ! grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null; }

# Xvfb picks a free display itself and writes its number to fd 5.
Xvfb -displayfd 5 -screen 0 1400x1000x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

rec="$work/R.txt"
"$kolvex" --record "$rec" --scale 1 --date 01-02-2027 --shot "$work/recorded.png" \
  >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

window=""
for _ in $(seq 400); do
  window=$(xdotool search --name '^Kolvex 2\.0$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  running "$app_pid" || fail "the program ended before its window opened: $(cat "$work/stderr")"
  sleep 0.05
done
[ -n "$window" ] || fail "no window titled \"Kolvex 2.0\" within 20 s"
xdotool windowfocus "$window" 2>/dev/null

# The recording is written line by line: wait until it holds N releases of
# the left button, so each action is taken before the next one starts.
releases() { grep -Ec '^(up|state -?[0-9]+ -?[0-9]+ [0246])$' "$rec" 2>/dev/null || true; }
wait_releases() {
  for _ in $(seq 200); do
    [ "$(releases)" -ge "$1" ] && return 0
    running "$app_pid" || fail "the program ended early: $(cat "$work/stderr")"
    sleep 0.05
  done
  fail "$2: the recording shows $(releases) releases, expected $1"
}

xdotool mousemove --window "$window" 42 430 click 1
wait_releases 1 "a click on RED"
xdotool mousemove --window "$window" 30 120 mousedown 1 sleep 0.1 mouseup 1
wait_releases 2 "a click on Box"
xdotool mousemove --window "$window" 200 150 mousedown 1 sleep 0.3
for step in 1 2 3 4 5; do
  xdotool mousemove --window "$window" $((200 + 20 * step)) $((150 + 20 * step)) sleep 0.05
done
xdotool sleep 0.2 mouseup 1
wait_releases 3 "a box dragged"
xdotool mousemove --window "$window" 600 300 sleep 0.2 key Escape

for _ in $(seq 200); do running "$app_pid" || break; sleep 0.05; done
running "$app_pid" && fail "the program did not end within 10 s of Esc"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status after Esc, expected 0: $(cat "$work/stderr")"
[ -s "$work/recorded.png" ] || fail "the recorded run wrote no --shot"
grep -qx 'date 01-02-2027' "$rec" || fail "the recording has no date line"
grep -qx 'key Esc' "$rec" || fail "the recording does not end with the Esc"

# The recorded screen is not the start screen: the box and the colour are on it.
"$kolvex" --script /dev/null --date 01-02-2027 --shot "$work/start.png" ||
  fail "the start screen could not be made"
cmp -s "$work/start.png" "$work/recorded.png" && fail "the recorded screen is the start screen"

# The replay needs no options: the date is in the recording.
"$kolvex" --script "$rec" --shot "$work/replayed.png" 2>"$work/replay.err"
status=$?
[ "$status" = 0 ] || fail "the replay ended with status $status: $(cat "$work/replay.err")"
cmp -s "$work/recorded.png" "$work/replayed.png" ||
  fail "the replay's screen differs from the recorded one; recording: $(head -c 2000 "$rec")"
echo "$name: passed"
