#!/usr/bin/env bash
# The display goes away under the window (Xvfb killed): the run keeps its
# changed picture as an end does, where `kolvex --recover` shows it whole,
# and leaves no live file. SIGQUIT and a SIGABRT sent from outside end the
# run as SIGTERM does, keeping the picture.
#
#   tests/e2e/display_lost.sh path/to/kolvex
set -u

kolvex=${1:?usage: display_lost.sh path/to/kolvex}
name=display_lost

source "$(dirname "$0")/lib/common.sh"
need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import convert
need_program
make_work
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unsaved="$XDG_STATE_HOME/kolvex/unsaved"
red=170,0,0

start_app() {
  "$kolvex" --scale 1 --date 01-02-2027 >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  wait_for_window
  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowfocus "$window" 2>/dev/null
  sleep 0.3
}
# The kept picture a run's stderr names, shown by --recover: red where the box is.
check_kept() {
  local kept
  kept=$(sed -n 's/^kolvex: the picture was not saved; it is kept in //p' "$work/stderr")
  [ -f "$kept" ] || fail "$1: no picture kept: $(cat "$work/stderr")"
  ls "$unsaved"/live-* >/dev/null 2>&1 && fail "$1: a live file is left: $(ls "$unsaved")"
  printf 'shot %s\nkey Esc\n' "$work/kept.png" >"$work/show.txt"
  "$kolvex" --recover --script "$work/show.txt" 2>/dev/null || fail "$1: --recover failed"
  local got
  got=$(convert "$work/kept.png" -format "%[fx:int(255*p{250,150}.r+0.5)],%[fx:int(255*p{250,150}.g+0.5)],%[fx:int(255*p{250,150}.b+0.5)]" info:)
  [ "$got" = "$red" ] || fail "$1: the recovered picture has $got where the box is"
  rm -f "$unsaved"/*
}

for way in QUIT ABRT; do
  start_xvfb
  start_app
  red_box 200 150 300 250
  expect "$way: the box" "250 150 $red"
  kill -"$way" "$app_pid"
  expect_end "$way"
  check_kept "$way"
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
done

start_xvfb
start_app
red_box 200 150 300 250
expect "the box" "250 150 $red"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
expect_end "after the display went" 1
grep -q '^kolvex: the connection to the display was lost$' "$work/stderr" ||
  fail "nothing said of the display: $(cat "$work/stderr")"
check_kept "the display lost"
echo "$name: ok"
