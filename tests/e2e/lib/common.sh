# shellcheck shell=bash disable=SC2154  # name and kolvex come from the test
# Sourced by the end-to-end tests in tests/e2e/ (this folder holds no tests
# of its own). The test sets `name` (for its messages) and `kolvex` (the
# program) before it sources this:
#
#   source "$(dirname "$0")/lib/common.sh"
#
# The scripts in devtools/ that open a window source it too, under set -e.

fail() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

need_program() { [ -x "$kolvex" ] || fail "no program at $kolvex"; }

# need_tools "PACKAGES" TOOL...: every tool on the PATH, or a failure that
# names the Debian packages holding them.
need_tools() {
  local packages=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (Debian packages $packages)"
  done
}

# A scratch folder $work. At exit the program ($app_pid) and Xvfb
# ($xvfb_pid), where still running, are ended and the folder removed; a test
# that needs more done first defines before_cleanup.
make_work() {
  work=$(mktemp -d)
  xvfb_pid=""
  app_pid=""
  trap cleanup EXIT
  # A picture a test leaves unsaved is kept here, never in the user's own
  # state folder.
  export XDG_STATE_HOME="$work/state"
}
cleanup() {
  declare -F before_cleanup >/dev/null && before_cleanup
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null
  rm -rf "$work"
}

# True while the process runs (an ended child stays a zombie until waited
# for). The status is read once: bash may reap the child between two reads,
# and a file that went away between them must not read as running.
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$state" ] && [[ $state != Z* && $state != X* ]]
}

# start_xvfb [OPTION...]: a 1400 x 1000 display of its own (Xvfb picks a free
# one itself and writes its number to fd 5), made the one SDL opens its
# window on. XVFB_SIZE (WIDTHxHEIGHT) gives it another size.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 "${XVFB_SIZE:-1400x1000}x24" -nolisten tcp "$@" 5>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  export SDL_VIDEODRIVER=x11
  unset WAYLAND_DISPLAY
}

# Sets `window` to the program's window once it is on the display (at most
# 60 s: a loaded machine, or AddressSanitizer, starts it slowly); the
# program ($app_pid) writes its errors to $work/stderr. Only a window of
# this very process that is mapped and viewable counts: the display still
# holds the window of a program that has just ended until it notices the
# end, and a window found before it is mapped takes neither focus nor
# clicks.
wait_for_window() {
  window=""
  for _ in $(seq 1200); do
    window=$(xdotool search --all --onlyvisible --pid "$app_pid" --classname '^kolvex$' \
      2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    running "$app_pid" || fail "the program ended before its window opened: $(cat "$work/stderr")"
    sleep 0.05
  done
  [ -n "$window" ] || fail "no window of the program on the display within 60 s"
}

# expect_end WHAT [STATUS]: the program ($app_pid) ends within 30 s, with
# status STATUS (0 when not given). It takes well under one; the margin is
# for a busy machine, whose disk can hold up the sync of a kept picture or a
# shot.
expect_end() {
  local status expected=${2:-0}
  for _ in $(seq 600); do running "$app_pid" || break; sleep 0.05; done
  running "$app_pid" && fail "$1: the program did not end within 30 s"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ "$status" = "$expected" ] ||
    fail "$1: exit status $status, expected $expected: $(cat "$work/stderr")"
}
expect_exit_after_esc() { expect_end "after Esc"; }

# The colour of window pixel (x, y) in the last screenshot ($work/shot.png),
# as "r,g,b"; the window stands at ($X, $Y) on the display.
rgb() {
  local px=$((X + $1)) py=$((Y + $2))
  convert "$work/shot.png" -format \
    "%[fx:int(255*p{$px,$py}.r+0.5)],%[fx:int(255*p{$px,$py}.g+0.5)],%[fx:int(255*p{$px,$py}.b+0.5)]" \
    info:
}
# shot_holds "X Y R,G,B"...: one screenshot; true when every check holds,
# else `found` says what differs.
shot_holds() {
  local check cx cy want got
  found=""
  import -window root "$work/shot.png" 2>/dev/null || {
    found=" no screenshot;"
    return 1
  }
  for check in "$@"; do
    read -r cx cy want <<<"$check"
    got=$(rgb "$cx" "$cy")
    [ "$got" = "$want" ] || found="$found pixel ($cx,$cy) is $got, expected $want;"
  done
  [ -z "$found" ]
}
# expect WHAT "X Y R,G,B"...: takes screenshots until every check holds (at
# most 30 s: a loaded machine, or AddressSanitizer, draws slowly).
expect() {
  local what=$1 end=$((SECONDS + 30))
  shift
  until shot_holds "$@"; do
    running "$app_pid" || fail "$what: the program ended early: $(cat "$work/stderr")"
    [ "$SECONDS" -lt "$end" ] || fail "$what:$found"
    sleep 0.2
  done
}

# start_window DIR [ARGS...]: the program started in folder DIR at scale 1
# with a fixed date, as $app_pid; its window found, its place on the display
# in $X $Y (and $WIDTH $HEIGHT), focused, and its start screen drawn, so
# that input from here on goes to a program that has drawn its screen.
start_window() {
  local dir=$1
  shift
  (cd "$dir" && exec "$kolvex" --scale 1 --date 01-02-2027 "$@") >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  wait_for_window
  X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowfocus "$window" 2>/dev/null
  expect "the start screen" "56 200 255,255,85" "635 300 255,255,85"
}

# click X Y: a left click at window point (X, Y).
click() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1 sleep 0.1 mouseup 1 sleep 0.2; }

# red_box X1 Y1 X2 Y2: RED and Box chosen, a box dragged from (X1, Y1) to
# (X2, Y2), the pointer put back on the canvas.
red_box() {
  click 42 430
  click 30 120
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1 sleep 0.3
  xdotool mousemove --window "$window" $((($1 + $3) / 2)) $((($2 + $4) / 2)) sleep 0.05
  xdotool mousemove --window "$window" "$3" "$4" sleep 0.2 mouseup 1 sleep 0.2
  xdotool mousemove --window "$window" 600 300
}

# answer TEXT: a dialogue's answer typed and ended with Enter.
answer() { xdotool type --delay 20 "$1" && xdotool key Return && sleep 0.3; }

# expect_title TITLE WHAT: the window titled TITLE within 30 s.
expect_title() {
  local got="" end=$((SECONDS + 30))
  while :; do
    got=$(xdotool getwindowname "$window" 2>/dev/null)
    [ "$got" = "$1" ] && return 0
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  fail "$2: the title is '$got', expected '$1'"
}
