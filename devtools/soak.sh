#!/usr/bin/env bash
# The soak: a seeded random session of mouse and key events (every button
# and menu cell, every tool, dialogues answered with random text, saves and
# loads in a scratch folder, some into missing or unwritable places) must
# end normally, with status 0, within a time bound.
#
#   bash devtools/soak.sh          the short run (50,000 events), as in the test suite
#   bash devtools/soak.sh --long   1,000,000 events (make soak)
#   SOAK_EVENTS=N SOAK_SEED=S SOAK_SECONDS=T bash devtools/soak.sh   any size, seed, bound
#
# It runs the session twice: inside the test binary (checking the state it
# ends in) and through the real program's headless host (`kolvex --script`).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)

events=${SOAK_EVENTS:-50000}
[ "${1:-}" = --long ] && events=${SOAK_EVENTS:-1000000}
seed=${SOAK_SEED:-1}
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
KOLVEX_SOAK_EVENTS=$events KOLVEX_SOAK_SEED=$seed \
  timeout "$bound" "$tests" --gtest_filter='ReliabilitySoak.*' --gtest_brief=1 | grep '^soak:' || {
  echo "soak.sh: FAILED in the test binary (or ran past $bound s)" >&2
  exit 1
}
printf 'soak: test binary: %.1f s\n' "$(echo "$(date +%s.%N) - $start" | bc)"

# 2. The same session through the real program, in its scratch folder.
folder=$work/folder
KOLVEX_SOAK_EVENTS=$events KOLVEX_SOAK_SEED=$seed KOLVEX_SOAK_SCRIPT=$work/soak.script \
  KOLVEX_SOAK_FOLDER=$folder "$tests" --gtest_filter='ReliabilitySoak.*' --gtest_brief=1 >/dev/null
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
echo "soak: passed"
