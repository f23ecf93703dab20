#!/usr/bin/env bash
# The real program against two faults no in-process test can stage:
# - a save onto a full disk (a 96 KB tmpfs, when this machine lets us mount
#   one): "Disk full" is shown, the picture and the old file stay;
# - the process killed with SIGKILL in the middle of a save over an existing
#   file: the file is afterwards either the old one or the new one, whole.
#
#   tests/e2e/reliability_faults.sh path/to/kolvex
set -u

kolvex=${1:?usage: reliability_faults.sh path/to/kolvex}
name=reliability_faults

source "$(dirname "$0")/lib/common.sh"
need_program

make_work
mounted=""
before_cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
}

run() {  # run SCRIPT SHOT: the program headless; prints nothing, gives its status
  "$kolvex" --script "$1" --shot "$2" --state "$1.json" --date 01-02-2027 --clock 43200 \
    >"$1.out" 2>&1
}
reached_end() { grep -q '"mouse": {"x": 613, "y": 457' "$1.json"; }

drawing() {  # drawing COLOUR_Y: a box, a circle and a line; the FILE menu open
  printf 'move 30 120\ndown\nup\nmove 15 %s\ndown\nup\n' "$1"
  printf 'move 100 60\ndown\npoll 1\nmove 500 400\nup\n'
  printf 'move 30 160\ndown\nup\nmove 330 230\ndown\npoll 1\nmove 420 230\nup\n'
  printf 'move 30 280\ndown\nup\nmove 60 420\ndown\npoll 1\nmove 630 40\nup\n'
  printf 'move 20 20\ndown\nup\n'
}
save() {  # save CHOICE BASE
  printf 'move 285 20\ndown\nup\ntype %s\nkey Enter\ntype %s\nkey Enter\n' "$1" "$2"
}
finish() { printf 'poll 1\nkey Space\nmove 613 457\npoll 1\n'; }

# --- A save onto a full disk ----------------------------------------------
small=$work/small
mkdir -p "$small"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=96k tmpfs "$small" 2>/dev/null; then
  mounted=$small
  { drawing 370; save 1 "$small/pic"; finish; } >"$work/old.script"
  run "$work/old.script" "$work/old.png" || fail "the first save ended with status $?"
  old=$(md5sum <"$small/pic.QZ1")
  { drawing 390; finish; } >"$work/ref.script"
  run "$work/ref.script" "$work/ref.png" || fail "the reference run ended with status $?"
  # A four-frame file (about 130 KB) cannot fit beside the old one.
  { drawing 390; save 5 "$small/pic"; finish; } >"$work/full.script"
  run "$work/full.script" "$work/full.png" || fail "a full disk ended the program (status $?)"
  reached_end "$work/full.script" || fail "a full disk: the run did not reach its end"
  cmp -s "$work/ref.png" "$work/full.png" || fail "a full disk: the screen is not as it was"
  [ "$(md5sum <"$small/pic.QZ1")" = "$old" ] || fail "a full disk: the old file changed"
  [ "$(ls -A "$small")" = "pic.QZ1" ] || fail "a full disk left files behind: $(ls -A "$small")"
  # The message, seen at the key wait.
  { drawing 390; save 5 "$small/pic"; } >"$work/msg.script"
  run "$work/msg.script" "$work/msg.png" || fail "status $? at the message"
  cmp -s "$work/ref.png" "$work/msg.png" && fail "a full disk: no message shown"
  umount "$small" && mounted=""
  echo "$name: full disk (tmpfs): Disk full shown, picture and old file kept"
else
  echo "$name: full disk: skipped, cannot mount a tmpfs here (the size-limit case in ReliabilityFaults covers it)"
fi

# --- Killed in the middle of a save -----------------------------------------
{ drawing 370; save 5 "$work/pic"; finish; } >"$work/a.script"
run "$work/a.script" "$work/a.png" || fail "the first save ended with status $?"
cp "$work/pic.QZ1" "$work/old.QZ1"
{ drawing 390; save 5 "$work/new"; finish; } >"$work/b.script"
run "$work/b.script" "$work/b.png" || fail "the second drawing's save ended with status $?"
cmp -s "$work/old.QZ1" "$work/new.QZ1" && fail "the two drawings saved the same file"

# The second drawing saved over pic.QZ1 again and again. When a save's
# temporary file is seen, the program is stopped (SIGSTOP freezes it where
# it is); if the temporary is still there it is inside a save, and SIGKILL
# ends it there. Otherwise it goes on (SIGCONT) until the next save is seen.
{ drawing 390; for _ in $(seq 400); do save 5 "$work/pic"; done; finish; } >"$work/kill.script"
caught=0
for attempt in $(seq 20); do
  rm -f "$work"/.pic.QZ1.*
  "$kolvex" --script "$work/kill.script" --date 01-02-2027 --clock 43200 >/dev/null 2>&1 &
  app_pid=$!
  while [ -e "/proc/$app_pid" ] && ! grep -q '^State:.*zombie' "/proc/$app_pid/status" 2>/dev/null; do
    compgen -G "$work/.pic.QZ1.*" >/dev/null || continue
    kill -STOP "$app_pid" 2>/dev/null
    if compgen -G "$work/.pic.QZ1.*" >/dev/null; then
      caught=$attempt
      break
    fi
    kill -CONT "$app_pid" 2>/dev/null
  done
  kill -9 "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  if cmp -s "$work/pic.QZ1" "$work/old.QZ1" || cmp -s "$work/pic.QZ1" "$work/new.QZ1"; then :; else
    fail "after SIGKILL (attempt $attempt) pic.QZ1 is neither the old nor the new file whole"
  fi
  # The kill landed inside a save: its temporary file is still there.
  if [ "$caught" -gt 0 ]; then
    compgen -G "$work/.pic.QZ1.*" >/dev/null || fail "the save's temporary went with the kill"
    break
  fi
done
[ "$caught" -gt 0 ] || fail "never caught the program in the middle of a save in 20 attempts"
echo "$name: killed during a save (attempt $attempt): pic.QZ1 whole, $(wc -l <"$work/pic.QZ1") lines"
echo "$name: passed"
