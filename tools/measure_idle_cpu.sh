#!/usr/bin/env bash
# Measures how much processor time the desktop program uses while it sits
# idle: starts it in a window under Xvfb, lets it settle for 2 s, reads its
# CPU time (user + system, from /proc/PID/stat) over 10 s and prints the
# share of one core. Then ends the program with Esc.
#
#   tools/measure_idle_cpu.sh [path/to/kolvex] [program arguments...]
#
# Needs Xvfb and xdotool. SETTLE_SECONDS and MEASURE_SECONDS override the
# 2 s and the 10 s.
set -euo pipefail

binary=${1:-build/kolvex}
shift || true
settle=${SETTLE_SECONDS:-2}
measure=${MEASURE_SECONDS:-10}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure_idle_cpu: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "measure_idle_cpu: no program at $binary" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to fd 5.
Xvfb -displayfd 5 -screen 0 1400x1000x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "measure_idle_cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# True while the process runs (an ended child stays a zombie until waited for).
running() { [ -e "/proc/$1" ] && ! grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null; }

"$binary" "$@" &
app_pid=$!
for _ in $(seq 200); do
  xdotool search --name "Kolvex 2.0" >/dev/null 2>&1 && break
  running "$app_pid" || { echo "measure_idle_cpu: the program ended early" >&2; exit 1; }
  sleep 0.05
done
xdotool search --name "Kolvex 2.0" >/dev/null 2>&1 || { echo "measure_idle_cpu: no window" >&2; exit 1; }

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
sleep "$settle"
before=$(cpu_ticks)
sleep "$measure"
after=$(cpu_ticks)
hertz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hertz" -v s="$measure" \
  'BEGIN { printf "idle CPU: %.2f %% of one core (%d ticks of 1/%d s over %d s)\n", 100 * t / hz / s, t, hz, s }'

xdotool key Escape
for _ in $(seq 100); do running "$app_pid" || break; sleep 0.05; done
wait "$app_pid" 2>/dev/null || true
app_pid=""
