#!/usr/bin/env bash
# Measures the desktop program in a real window under Xvfb, driven by real
# mouse events from xdotool:
#   - CPU use (user + system, /proc/PID/stat) with nothing happening;
#   - CPU use with the left button held on the canvas with Paint, still and
#     moving, and while dragging a Box;
#   - the time from a press of the button to the presented frame that shows
#     its effect, from the program's own trace (KOLVEX_TRACE_PRESENT);
#   - the peak resident memory (VmHWM, /proc/PID/status).
# Prints one line per figure, with its goal where there is one.
#
#   tools/measure_desktop.sh [path/to/kolvex [program arguments...]]
#
# Build the program optimised first (e.g. `cmake --preset bench && cmake
# --build --preset bench`, then pass build-bench/kolvex). Needs Xvfb and
# xdotool (Debian packages xvfb, xdotool). IDLE_SECONDS (10), DRAG_SECONDS
# (5) and CLICKS (60) change the lengths, SETTLE_SECONDS (2) the wait before
# the idle figure, SCALE (1) the window's scale. IDLE_ONLY=1 stops after the
# idle figure. Program arguments go after the tool's own `--scale SCALE
# --date 01-02-2027` (a picture to open, say).
set -euo pipefail

kolvex=${1:-build/kolvex}
shift || true
name=measure_desktop
idle_seconds=${IDLE_SECONDS:-10}
settle_seconds=${SETTLE_SECONDS:-2}
drag_seconds=${DRAG_SECONDS:-5}
clicks=${CLICKS:-60}
scale=${SCALE:-1}

# shellcheck source=tests/e2e/lib/common.sh
source "$(dirname "$0")/../tests/e2e/lib/common.sh"

need_tools "xvfb, xdotool" Xvfb xdotool awk
need_program

make_work
start_xvfb -noreset

KOLVEX_TRACE_PRESENT="$work/trace" "$kolvex" --scale "$scale" --date 01-02-2027 "$@" \
  >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wait_for_window
xdotool windowfocus "$window" 2>/dev/null || true

# After Esc the program ends; the tool waits up to 5 s for it.
end_program() {
  xdotool key Escape
  for _ in $(seq 100); do running "$app_pid" || break; sleep 0.05; done
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

hertz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
# cpu_share LABEL GOAL TICKS_BEFORE TICKS_AFTER SECONDS
cpu_share() {
  awk -v label="$1" -v goal="$2" -v t=$(($4 - $3)) -v hz="$hertz" -v s="$5" 'BEGIN {
    share = 100 * t / hz / s
    verdict = goal == "" ? "" : (share <= goal ? " (met)" : " (missed)")
    printf "%-44s %7.2f %% of a core%s\n", label, share, (goal == "" ? "" : "   goal <= " goal " %" verdict)
  }'
}
# Press and release on screen point (x, y), with time for the program to see both.
press_at() {
  xdotool mousemove --window "$window" $(($1 * scale)) $(($2 * scale)) mousedown 1 sleep 0.1 mouseup 1 sleep 0.2
}
# xdotool arguments moving the pointer around a circle on the canvas for
# DRAG_SECONDS, a step every 10 ms.
circle_moves() {
  awk -v n=$((drag_seconds * 100)) -v w="$window" -v k="$scale" 'BEGIN {
    for (i = 0; i < n; i++) {
      a = i * 0.05
      printf "mousemove --window %s %d %d sleep 0.01 ", w, k * (340 + 120 * cos(a)), k * (230 + 120 * sin(a))
    }
  }'
}
# circle_share LABEL: the CPU share while the pointer goes around the circle
# (with the button held, as it is when this is called), then the release.
circle_share() {
  local before after start end seconds
  before=$(cpu_ticks)
  start=$(date +%s%N)
  # shellcheck disable=SC2046
  xdotool $(circle_moves)
  end=$(date +%s%N)
  after=$(cpu_ticks)
  xdotool mouseup 1 sleep 0.3
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  cpu_share "$1 (${seconds} s)" "" "$before" "$after" "$seconds"
}

# 1. Nothing happening.
sleep "$settle_seconds"
before=$(cpu_ticks)
sleep "$idle_seconds"
after=$(cpu_ticks)
cpu_share "CPU, window open, nothing happening (${idle_seconds} s)" 1 "$before" "$after" "$idle_seconds"
if [ "${IDLE_ONLY:-0}" = 1 ]; then
  end_program
  exit 0
fi

# 2. Paint: the button held still on the canvas, then moving.
press_at 30 80
xdotool mousemove --window "$window" $((340 * scale)) $((230 * scale)) mousedown 1 sleep 0.5
before=$(cpu_ticks)
sleep "$drag_seconds"
after=$(cpu_ticks)
cpu_share "CPU, Paint, button held still (${drag_seconds} s)" "" "$before" "$after" "$drag_seconds"
circle_share "CPU, Paint, button held and moving"

# 3. Box dragged around.
press_at 30 120
xdotool mousemove --window "$window" $((340 * scale)) $((230 * scale)) mousedown 1 sleep 0.3
circle_share "CPU, dragging a Box"

# 4. Press to presented frame: Paint, then presses at scattered points of
# the canvas, the pointer moved some 40-120 ms before each press.
press_at 30 80
: >"$work/trace.before"
cp "$work/trace" "$work/trace.before"
args=$(awk -v n="$clicks" -v w="$window" -v k="$scale" 'BEGIN {
  srand(7)
  for (i = 0; i < n; i++) {
    x = 70 + int(rand() * 540); y = 50 + int(rand() * 360)
    printf "mousemove --window %s %d %d sleep %.3f mousedown 1 sleep 0.03 mouseup 1 sleep %.3f ", \
      w, k * x, k * y, 0.04 + rand() * 0.08, 0.05 + rand() * 0.1
  }
}')
# shellcheck disable=SC2086
xdotool $args
sleep 0.5
# The presses measured here are the lines added since step 3.
tail -n +"$(($(wc -l <"$work/trace.before") + 1))" "$work/trace" >"$work/clicks"
report_latency() {
  local label=$1 column=$2
  awk -v c="$column" '{ print ($3 - $c) / 1e6 }' "$work/clicks" | sort -n | awk -v label="$label" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { printf "%-44s no presses traced\n", label; exit }
      p50 = v[int(0.5 * NR + 0.999)]; p95 = v[int(0.95 * NR + 0.999)]
      printf "%-44s p50 %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%d presses)   goal p95 < 16.7 ms%s\n", \
        label, p50, p95, v[NR], NR, (p95 < 16.7 ? " (met)" : " (missed)")
    }'
}
report_latency "Press seen -> frame presented" 2
report_latency "Press arrived (at the latest) -> presented" 1

# 5. Peak memory.
awk '/^VmHWM/ { printf "%-44s %7.1f MB   goal < 40 MB%s\n", "Peak resident memory (VmHWM)", $2 / 1024, ($2 / 1024 < 40 ? " (met)" : " (missed)") }' \
  "/proc/$app_pid/status"

end_program
