#!/usr/bin/env bash
# The soak: a seeded random session of mouse and key events (every button
# and menu cell, every tool, Spray included, presses on the canvas flicked
# with buttons held to anywhere on the screen, its edges and corners above
# all, dialogues answered with random text, saves and loads in a scratch
# folder, some into missing or unwritable places) must end normally, with
# status 0, within a time bound; and so must each of many short sessions.
#
#   bash devtools/soak.sh          the short run (50,000 events, 60 short sessions), as in the test suite
#   bash devtools/soak.sh --long   1,000,000 events, 5,000 short sessions (make soak)
#   SOAK_EVENTS=N SOAK_SEED=S SOAK_SECONDS=T SOAK_SESSIONS=M bash devtools/soak.sh
#     any size, seed, bound, number of short sessions
#
# It runs the long session twice: inside the test binary (checking the state
# it ends in) and through the real program's headless host (`kolvex
# --script`); the short sessions in the test binary, each under its own
# time limit. devtools/soak_twins.sh replays short sessions on the fast and
# the plain build and compares them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)

events=${SOAK_EVENTS:-50000}
[ "${1:-}" = --long ] && events=${SOAK_EVENTS:-1000000}
seed=${SOAK_SEED:-1}
sessions=${SOAK_SESSIONS:-60}
[ "${1:-}" = --long ] && sessions=${SOAK_SESSIONS:-5000}
bound=${SOAK_SECONDS:-$((60 + events / 2000))}

tests=$build/tests/kolvex_tests
kolvex=$build/kolvex
for f in "$tests" "$kolvex"; do
  [ -x "$f" ] || { echo "soak.sh: $f is missing: run make build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "soak: $events events, seed $seed, at most $bound s per run"

# 1. In the test binary: status 0 and the state the script's last lines leave.
start=$(date +%s.%N)
KOLVEX_SOAK_EVENTS=$events KOLVEX_SOAK_SEED=$seed KOLVEX_SOAK_SECONDS=$bound \
  timeout "$((bound + 30))" "$tests" --gtest_filter='ReliabilitySoak.RandomSessionEndsNormally' \
  --gtest_brief=1 | grep '^soak:' || {
  echo "soak.sh: FAILED in the test binary (or ran past $bound s)" >&2
  exit 1
}
printf 'soak: test binary: %.1f s\n' "$(echo "$(date +%s.%N) - $start" | bc)"

# 2. The same session through the real program, in its scratch folder.
folder=$work/folder
KOLVEX_SOAK_EVENTS=$events KOLVEX_SOAK_SEED=$seed KOLVEX_SOAK_SCRIPT=$work/soak.script \
  KOLVEX_SOAK_FOLDER=$folder "$tests" --gtest_filter='ReliabilitySoak.RandomSessionEndsNormally' \
  --gtest_brief=1 >/dev/null
start=$(date +%s.%N)
set +e
(cd "$folder" && timeout "$bound" "$kolvex" --script "$work/soak.script" --date 01-02-2027 \
  --clock 43200 --state "$work/state.json" >"$work/stdout" 2>"$work/stderr")
status=$?
set -e
elapsed=$(printf %.1f "$(echo "$(date +%s.%N) - $start" | bc)")
if [ "$status" -ne 0 ]; then
  echo "soak.sh: FAILED: kolvex ended with status $status after $elapsed s" >&2
  tail -n 5 "$work/stdout" "$work/stderr" >&2
  exit 1
fi
grep -q '"mouse": {"x": 613, "y": 457, "buttons": 0}' "$work/state.json" || {
  echo "soak.sh: FAILED: kolvex ended before the end of the script" >&2
  exit 1
}
files=$(find "$folder" -name '*.QZ*' | wc -l)
echo "soak: kolvex --script: status 0 in $elapsed s, $files picture files in the scratch folder"

# 3. The short sessions, each in a folder of its own with a time limit of
# its own (a spinning one is reported as such).
start=$(date +%s.%N)
set +e
KOLVEX_SOAK_SESSIONS=$sessions KOLVEX_SOAK_SEED=$seed \
  "$tests" --gtest_filter='ReliabilitySoak.ShortSessionsEachEndByThemselves' --gtest_brief=1 \
  >"$work/sessions.log" 2>&1
status=$?
set -e
grep '^soak:' "$work/sessions.log" || true
if [ "$status" -ne 0 ]; then
  grep -A4 'Failure' "$work/sessions.log" >&2 || tail -n 20 "$work/sessions.log" >&2
  echo "soak.sh: FAILED in the short sessions" >&2
  exit 1
fi
printf 'soak: short sessions: %.1f s\n' "$(echo "$(date +%s.%N) - $start" | bc)"
echo "soak: passed"
