#!/usr/bin/env bash
# A run that never reaches its end still leaves its picture: a headless run
# with --keep-unsaved, killed with SIGKILL three seconds after it drew, has
# its live file in the unsaved folder; the next start keeps it as a kept
# picture and says so, and `kolvex --recover` shows it whole. A live file
# of a run still going is left alone; one whose process id now belongs to
# another process (another start time) is kept; a run that ends leaves no
# live file behind.
#
#   tests/e2e/killed_run.sh path/to/kolvex
set -u

kolvex=${1:?usage: killed_run.sh path/to/kolvex}
name=killed_run

source "$(dirname "$0")/lib/common.sh"
need_tools "imagemagick" compare
need_program
make_work
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unsaved="$XDG_STATE_HOME/kolvex/unsaved"

# Two boxes and a circle, each its own step, then a few idle passes.
cat >"$work/draw.txt" <<'SCRIPT'
move 30 120
down
up
move 100 100
down
poll 1
move 200 150
move 300 200
up
move 30 140
down
up
move 400 300
down
poll 1
move 450 350
up
move 600 300
poll 3
SCRIPT
printf 'key Esc\n' >"$work/esc.txt"
printf 'shot %s\nkey Esc\n' "$work/recovered.png" >"$work/show.txt"

# The picture as a run that ends keeps it, shown by --recover.
"$kolvex" --script "$work/draw.txt" --keep-unsaved 2>"$work/stderr" ||
  fail "the reference run failed: $(cat "$work/stderr")"
ls "$unsaved"/live-* >/dev/null 2>&1 && fail "a run that ended left its live file"
printf 'shot %s\nkey Esc\n' "$work/expected.png" >"$work/expect.txt"
"$kolvex" --recover --script "$work/expect.txt" 2>/dev/null || fail "--recover failed"
rm -f "$unsaved"/*

# The run reads its script from a pipe that stays open: it draws, then waits.
mkfifo "$work/pipe"
"$kolvex" --script "$work/pipe" --keep-unsaved >/dev/null 2>"$work/stderr" &
app_pid=$!
exec 3>"$work/pipe"
cat "$work/draw.txt" >&3
sleep 3
live=$(ls "$unsaved"/live-"$app_pid"-*.QZ1 2>/dev/null)
[ -n "$live" ] || fail "no live file for the run after 3 s: $(ls "$unsaved" 2>&1)"

# Another start while the run goes leaves its file alone.
"$kolvex" --script "$work/esc.txt" 2>"$work/stderr2" || fail "a start beside the run failed"
[ -s "$work/stderr2" ] && fail "a start beside the run said: $(cat "$work/stderr2")"
[ -f "$live" ] || fail "a start beside the run took its live file"

kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
exec 3>&-

# A file named for a process that runs but started at another time: this
# shell's own id with a start time of 1.
cp "$live" "$unsaved/live-$$-1.QZ1"
# And the temporary of a write the killed run never finished.
cp "$live" "$unsaved/.${live##*/}.Ab12Cd"

"$kolvex" --script "$work/esc.txt" 2>"$work/stderr" || fail "the next start failed"
count=$(grep -c '^kolvex: a picture from a run that did not end is kept in .* (kolvex --recover opens it)$' \
  "$work/stderr")
[ "$count" = 2 ] || fail "the next start said: $(cat "$work/stderr")"
ls "$unsaved"/live-* "$unsaved"/.live-* >/dev/null 2>&1 &&
  fail "live files left after the start: $(ls -A "$unsaved")"
kept=$(sed -n 's/^kolvex: a picture from a run that did not end is kept in \(.*\) (kolvex.*$/\1/p' \
  "$work/stderr" | head -n 1)
[ -f "$kept" ] || fail "the kept picture $kept is not there"
[ "$(ls -A "$unsaved" | wc -l)" = 2 ] || fail "the folder holds: $(ls -A "$unsaved")"

"$kolvex" --recover --script "$work/show.txt" 2>/dev/null || fail "--recover failed"
diff=$(compare -metric AE "$work/expected.png" "$work/recovered.png" null: 2>&1)
[ "$diff" = 0 ] || fail "the recovered picture differs from the one drawn in $diff pixels"

# Once kept, nothing more is said.
"$kolvex" --script "$work/esc.txt" 2>"$work/stderr" || fail "a later start failed"
[ -s "$work/stderr" ] && fail "a later start said: $(cat "$work/stderr")"
echo "$name: ok"
