#!/usr/bin/env bash
# Measures how much processor time the desktop program uses while it sits
# idle: the first figure of devtools/measure_desktop.sh alone (the program in a
# window under Xvfb, 2 s to settle, then its CPU time, all threads, from
# /proc/PID/task/*/schedstat, over 10 s as the share of one core; then Esc).
#
#   devtools/measure_idle_cpu.sh [path/to/kolvex] [program arguments...]
#
# Needs Xvfb and xdotool. SETTLE_SECONDS and MEASURE_SECONDS override the
# 2 s and the 10 s; SCALE (1) the window's scale.
set -euo pipefail

IDLE_ONLY=1 IDLE_SECONDS=${MEASURE_SECONDS:-10} exec "$(dirname "$0")/measure_desktop.sh" "$@"
