#!/usr/bin/env bash
# Runs every fuzz target (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) for FUZZ_SECONDS seconds each, and prints the
# executions and crashes per target. Every crashing input is kept in
# tests/fuzz_regressions/<target>/, which the regression test replays.
#
#   FUZZ_SECONDS=60 bash tools/fuzz.sh [target ...]
#
# Targets: picture_file legacy_picture read_item line_input script png.
# The build is build-fuzz/ (clang, KOLVEX_FUZZ=ON); the growing corpus of
# each target stays in build-fuzz/corpus/<target>/ between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
build=$root/build-fuzz
all_targets=(picture_file legacy_picture read_item line_input script png)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing (make fuzz installs it)" >&2; exit 1; }

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOLVEX_FUZZ=ON -DKOLVEX_DESKTOP=OFF -DKOLVEX_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" >/dev/null

# Seeds too large for the source tree, made by the program itself.
generated=$build/seeds
rm -rf "$generated"
"$build/fuzz/fuzz_make_seeds" "$generated"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

summary=$build/fuzz-summary.txt
printf '%-16s %8s %12s %8s\n' target seconds executions crashes | tee "$summary"
total_crashes=0
for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  [ -x "$binary" ] || { echo "fuzz.sh: no target $target" >&2; exit 1; }
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  kept=$root/tests/fuzz_regressions/$target
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  for dir in "$root/fuzz/seeds/$target" "$generated/$target"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  executions=0
  crashes=0
  start=$(date +%s)
  # libFuzzer stops at the first crash: keep the input and go on with the
  # time that is left (at most five crashes a target).
  while :; do
    left=$((seconds - ($(date +%s) - start)))
    [ "$left" -gt 0 ] || break
    log=$artifacts/run.log
    set +e
    "$binary" -max_total_time="$left" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1
    status=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    executions=$((executions + ${runs:-0}))
    found=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' \
      -o -name 'oom-*' -o -name 'leak-*' -o -name 'slow-unit-*' \) | sort)
    if [ -n "$found" ]; then
      mkdir -p "$kept"
      while read -r file; do
        crashes=$((crashes + 1))
        mv "$file" "$kept/"
        echo "  $target: kept $(basename "$file") in tests/fuzz_regressions/$target/" >&2
      done <<<"$found"
      cp "$log" "$artifacts/crash-$crashes.log"
      [ "$crashes" -lt 5 ] || break
    elif [ "$status" -ne 0 ]; then
      echo "fuzz.sh: $target stopped with status $status:" >&2
      tail -20 "$log" >&2
      exit 1
    else
      break
    fi
  done
  total_crashes=$((total_crashes + crashes))
  printf '%-16s %8s %12s %8s\n' "$target" "$seconds" "$executions" "$crashes" | tee -a "$summary"
done
echo "fuzz.sh: summary in $summary"
[ "$total_crashes" -eq 0 ]
