#!/usr/bin/env bash
# Fast against plain: random sessions (the soak's short sessions: every tool,
# presses on the canvas flicked to the whole screen with buttons held,
# dialogues, saves and loads) replayed by the default build's kolvex and by
# the build with the plain twins of the fast routines switched in
# (-DKOLVEX_PLAIN_ROUTINES=ON, build-plain/). Each session must end by
# itself with status 0 on both, within a time bound, and leave the same
# screen (--shot), state record (--state), output and files, byte for byte.
#
#   bash devtools/soak_twins.sh [N]     N sessions (default 200; make soak-twins)
#   SOAK_SEED=S SOAK_EVENTS=E SOAK_SECONDS=T SOAK_JOBS=J bash devtools/soak_twins.sh N
#     the seed (1), events a session (400), seconds a run may take (30),
#     runs at once (4)
#
# Builds what is missing or stale in build/ (preset default, unless already
# configured, e.g. by preset ci) and build-plain/ (preset plain).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sessions=${1:-${SOAK_SESSIONS:-200}}
seed=${SOAK_SEED:-1}
events=${SOAK_EVENTS:-400}
bound=${SOAK_SECONDS:-30}
jobs=${SOAK_JOBS:-4}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The two builds: configured once, brought up to date each time.
build() {
  "$@" >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    exit 1
  }
}
[ -f build/CMakeCache.txt ] || build cmake --preset default
build cmake --build build --target kolvex kolvex_tests
[ -f build-plain/CMakeCache.txt ] || build cmake --preset plain
build cmake --build build-plain --target kolvex
grep -q '^KOLVEX_PLAIN_ROUTINES:BOOL=ON' build-plain/CMakeCache.txt || {
  echo "soak_twins.sh: build-plain/ is not built with KOLVEX_PLAIN_ROUTINES=ON" >&2
  exit 1
}
if grep -q '^KOLVEX_PLAIN_ROUTINES:BOOL=ON' build/CMakeCache.txt; then
  echo "soak_twins.sh: build/ is built with KOLVEX_PLAIN_ROUTINES=ON: nothing to compare" >&2
  exit 1
fi

start=$(date +%s%N)
# The sessions and the folder each run starts in, written by the test binary.
KOLVEX_SOAK_SESSIONS=$sessions KOLVEX_SOAK_SESSION_EVENTS=$events KOLVEX_SOAK_SEED=$seed \
  KOLVEX_SOAK_SESSIONS_OUT=$work/sessions \
  build/tests/kolvex_tests --gtest_filter='ReliabilitySoak.ShortSessionsEachEndByThemselves' \
  --gtest_brief=1 | grep '^soak:' || {
  echo "soak_twins.sh: the sessions could not be written" >&2
  exit 1
}

# One session on both builds: "same", or what differs.
twin() {
  local script=$1 name out b status binary
  name=$(basename "$script" .txt)
  out=$work/runs/$name
  for b in fast plain; do
    mkdir -p "$out/$b"
    cp -r "$work/sessions/start" "$out/$b/folder"
    binary=KOLVEX_$b
    set +e
    (cd "$out/$b/folder" && timeout "$bound" "${!binary}" --script "$script" \
      --date 01-02-2027 --clock 43200 --shot "$out/$b/shot.png" --state "$out/$b/state.json" \
      >"$out/$b/stdout" 2>"$out/$b/stderr")
    status=$?
    set -e
    echo "$status" >"$out/$b/status"
  done
  local problems=""
  for b in fast plain; do
    status=$(cat "$out/$b/status")
    if [ "$status" = 124 ]; then
      problems+=" $b:still-running-after-${bound}s"
    elif [ "$status" != 0 ]; then
      problems+=" $b:status-$status"
    fi
  done
  if ! diff -r "$out/fast" "$out/plain" >/dev/null; then
    problems+=" differ:$(diff -rq "$out/fast" "$out/plain" | sed 's|.*/\([^/]*\) differ$|\1|' |
      tr '\n' ',' | sed 's/,$//')"
  fi
  if [ -z "$problems" ]; then
    echo "same $name"
    rm -rf "$out"
  else
    echo "FAIL $name$problems"
  fi
}
export -f twin
export work bound
export KOLVEX_fast=$root/build/kolvex KOLVEX_plain=$root/build-plain/kolvex

find "$work/sessions" -name 'session-*.txt' | sort |
  xargs -P "$jobs" -I{} bash -c 'twin "$1"' _ {} >"$work/results"

same=$(grep -ac '^same ' "$work/results" || true)
failed=$(grep -ac '^FAIL ' "$work/results" || true)
tenths=$((($(date +%s%N) - start) / 100000000))
elapsed=$((tenths / 10)).$((tenths % 10))
echo "soak twins: $sessions sessions of $events events (seed $seed), fast against plain:" \
  "$same the same, $failed differ or failed, in $elapsed s"
if [ "$failed" != 0 ] || [ "$same" != "$sessions" ]; then
  grep -a '^FAIL ' "$work/results" | head -n 20 >&2
  keep=${SOAK_KEEP:-$root/build/soak-twins-failed}
  rm -rf "$keep" && mkdir -p "$keep" && cp -r "$work/sessions" "$work/runs" "$keep/"
  echo "soak_twins.sh: FAILED; the sessions and the runs that failed are in $keep" >&2
  exit 1
fi
echo "soak twins: passed"
