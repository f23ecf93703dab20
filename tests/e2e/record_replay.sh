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

source "$(dirname "$0")/lib/common.sh"

need_tools "xvfb, xdotool, diffutils" Xvfb xdotool cmp
need_program

make_work
start_xvfb

rec="$work/R.txt"
"$kolvex" --record "$rec" --scale 1 --date 01-02-2027 --shot "$work/recorded.png" \
  >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

wait_for_window
xdotool windowfocus "$window" 2>/dev/null

# The recording is written line by line to its temporary beside it (a hidden
# ".R.txt.XXXXXX"), which takes its name when the run ends: wait until it
# holds N releases of the left button, so each action is taken before the
# next one starts.
temporary() { find "$work" -maxdepth 1 -name '.R.txt.*' | head -n 1; }
releases() {
  local live
  live=$(temporary)
  [ -n "$live" ] && grep -Ec '^(up|state -?[0-9]+ -?[0-9]+ [0246])$' "$live" 2>/dev/null || true
}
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
[ -e "$rec" ] && fail "the recording took its name before the run ended"
xdotool mousemove --window "$window" 30 120 mousedown 1 sleep 0.1 mouseup 1
wait_releases 2 "a click on Box"
xdotool mousemove --window "$window" 200 150 mousedown 1 sleep 0.3
for step in 1 2 3 4 5; do
  xdotool mousemove --window "$window" $((200 + 20 * step)) $((150 + 20 * step)) sleep 0.05
done
xdotool sleep 0.2 mouseup 1
wait_releases 3 "a box dragged"
xdotool mousemove --window "$window" 600 300 sleep 0.2 key Escape

expect_exit_after_esc
[ -s "$work/recorded.png" ] || fail "the recorded run wrote no --shot"
[ -z "$(temporary)" ] || fail "the recording's temporary is left behind: $(temporary)"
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

# A recording that cannot be written is refused before the session starts.
for target in "$work/no folder/R.txt" "$work"; do
  "$kolvex" --record "$target" --scale 1 >/dev/null 2>"$work/refused.err"
  status=$?
  [ "$status" = 2 ] || fail "--record $target ended with status $status, not 2"
  grep -q "cannot write the recording $target: " "$work/refused.err" ||
    fail "--record $target was not reported: $(cat "$work/refused.err")"
done
echo "$name: passed"
