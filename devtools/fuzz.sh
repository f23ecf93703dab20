#!/usr/bin/env bash
# Runs the fuzz targets (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and prints the executions, executions per
# second and crashes per target. Every crashing input is kept in
# tests/fuzz_regressions/<target>/, which the regression test replays.
#
#   FUZZ_SECONDS=60 bash devtools/fuzz.sh [target ...]    each target for 60 s
#   FUZZ_RUNS=10000000 FUZZ_JOBS=6 bash devtools/fuzz.sh [target ...]
#                                                      a campaign: 10 million
#                                                      executions a target,
#                                                      6 processes at a time
#   FUZZ_MERGE=1 ...                                   then minimise each
#                                                      target's corpus into
#                                                      fuzz/corpus/<target>/
#                                                      (FUZZ_RUNS=0: only that)
#
# Targets: picture_file legacy_picture (the picture readers, fast),
# picture_command legacy_command (the same readers through whole commands,
# slow), read_item line_input script png image (every image format);
# screen_fill screen_draw (the
# screen's fast drawing routines against their plain twins),
# read_item_twins write_numbers_twins (the file facility's),
# image_colour_twins (the mapping to the 16 colours against its plain twin) and
# window_redraw (the window's redraw from the screen's damage against a
# whole one). The readers' build is build-fuzz/ (clang, KOLVEX_FUZZ=ON, no
# coverage for the drawing code: fuzz/coverage_ignore.txt); the drawing
# targets' is build-fuzz-draw/ (the drawing code covered:
# fuzz/coverage_ignore_drawing.txt). A target starts from
# fuzz/corpus/<target>/ (committed,
# minimised), fuzz/seeds/<target>/ and the generated seeds; the command
# targets start from their reader's. The growing corpus of each target stays
# in build-fuzz*/corpus/<target>/ between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-}
jobs=${FUZZ_JOBS:-1}
merge=${FUZZ_MERGE:-0}
all_targets=(picture_file legacy_picture picture_command legacy_command read_item line_input script png image
  screen_fill screen_draw read_item_twins write_numbers_twins image_colour_twins window_redraw)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing (make fuzz installs it)" >&2; exit 1; }

# The build a target runs from.
build_of() {
  case $1 in
    screen_fill | screen_draw) echo "$root/build-fuzz-draw" ;;
    *) echo "$root/build-fuzz" ;;
  esac
}

# Configures and builds one of the two builds, with its coverage ignore list.
make_build() {
  local dir=$1 ignore=$2
  local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  flags+=" -fsanitize-coverage-ignorelist=$ignore"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOLVEX_FUZZ=ON -DKOLVEX_DESKTOP=OFF -DKOLVEX_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" >/dev/null
}

# Each build that the chosen targets need.
build=$root/build-fuzz
generated=$build/seeds
for target in "${targets[@]}"; do
  [ "$(build_of "$target")" = "$build" ] || continue
  make_build "$build" "$root/fuzz/coverage_ignore.txt"
  # Seeds too large for the source tree, made by the program itself.
  rm -rf "$generated"
  "$build/fuzz/fuzz_make_seeds" "$generated"
  break
done
for target in "${targets[@]}"; do
  [ "$(build_of "$target")" = "$root/build-fuzz-draw" ] || continue
  make_build "$root/build-fuzz-draw" "$root/fuzz/coverage_ignore_drawing.txt"
  break
done

# A small quarantine keeps freed memory checked without making every run
# touch fresh pages.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The folder whose seeds and corpus a target starts from.
seed_name() {
  case $1 in
    picture_command) echo picture_file ;;
    legacy_command) echo legacy_picture ;;
    *) echo "$1" ;;
  esac
}

mkdir -p "$build"
summary=$build/fuzz-summary.txt
printf '%-16s %8s %12s %8s %8s\n' target seconds executions exec/s crashes | tee "$summary"
total_crashes=0
for target in "${targets[@]}"; do
  target_build=$(build_of "$target")
  binary=$target_build/fuzz/fuzz_$target
  [ -x "$binary" ] || { echo "fuzz.sh: no target $target" >&2; exit 1; }
  corpus=$target_build/corpus/$target
  artifacts=$target_build/artifacts/$target
  kept=$root/tests/fuzz_regressions/$target
  mkdir -p "$corpus" "$artifacts"
  name=$(seed_name "$target")
  seeds=()
  for dir in "$root/fuzz/corpus/$name" "$root/fuzz/seeds/$name" "$generated/$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  common=(-timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/")
  # The image decoders' memory is bounded by the image's sides (1024 in the
  # target): any one allocation past this is a fault.
  [ "$target" = image ] && common+=(-malloc_limit_mb=128)
  executions=0
  crashes=0
  start=$(date +%s)
  keep_finds() {
    local found
    found=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' \
      -o -name 'oom-*' -o -name 'leak-*' -o -name 'slow-unit-*' \) | sort)
    [ -n "$found" ] || return 1
    mkdir -p "$kept"
    while read -r file; do
      crashes=$((crashes + 1))
      mv "$file" "$kept/"
      echo "  $target: kept $(basename "$file") in tests/fuzz_regressions/$target/" >&2
    done <<<"$found"
  }
  if [ "$runs" = 0 ]; then
    :  # no fuzzing: only the merge below
  elif [ -n "$runs" ]; then
    # A campaign: FUZZ_JOBS processes share the corpus folder (each picks up
    # the others' finds), each running its share of the executions. A crash
    # ends only the process that met it.
    logs=$artifacts/jobs
    rm -rf "$logs"
    mkdir -p "$logs"
    set +e
    (cd "$logs" && "$binary" -jobs="$jobs" -workers="$jobs" -runs=$(((runs + jobs - 1) / jobs)) \
      "${common[@]}" "$corpus" "${seeds[@]}" >"$logs/driver.log" 2>&1)
    set -e
    for log in "$logs"/fuzz-*.log; do
      n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
      if [ -z "$n" ]; then
        # A process that crashed prints no final figures: count its last report.
        n=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
      fi
      executions=$((executions + ${n:-0}))
    done
    if keep_finds; then
      cp "$logs"/fuzz-*.log "$kept/" 2>/dev/null || true
    fi
  else
    # libFuzzer stops at the first crash: keep the input and go on with the
    # time that is left (at most five crashes a target).
    while :; do
      left=$((seconds - ($(date +%s) - start)))
      [ "$left" -gt 0 ] || break
      log=$artifacts/run.log
      set +e
      "$binary" -max_total_time="$left" "${common[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
      status=$?
      set -e
      n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
      executions=$((executions + ${n:-0}))
      if keep_finds; then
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
  fi
  elapsed=$(($(date +%s) - start))
  rate=$((executions / (elapsed > 0 ? elapsed : 1)))
  total_crashes=$((total_crashes + crashes))
  printf '%-16s %8s %12s %8s %8s\n' "$target" "$elapsed" "$executions" "$rate" "$crashes" |
    tee -a "$summary"

  if [ "$merge" = 1 ] && [ "$name" = "$target" ]; then
    # A small set of inputs that reaches every edge the whole corpus reaches
    # (edges only, not how often each is taken: that keeps the committed
    # corpus small), in place of the committed one.
    fresh=$target_build/merged/$target
    rm -rf "$fresh"
    mkdir -p "$fresh"
    "$binary" -merge=1 -use_counters=0 "${common[@]}" "$fresh" "$corpus" "${seeds[@]}" \
      >"$artifacts/merge.log" 2>&1
    rm -rf "$root/fuzz/corpus/$target"
    mkdir -p "$root/fuzz/corpus"
    mv "$fresh" "$root/fuzz/corpus/$target"
    echo "  $target: fuzz/corpus/$target/ holds $(find "$root/fuzz/corpus/$target" -type f | wc -l) inputs," \
      "$(du -sk --apparent-size "$root/fuzz/corpus/$target" | cut -f1) KB" >&2
  fi
done
echo "fuzz.sh: summary in $summary"
[ "$total_crashes" -eq 0 ]
