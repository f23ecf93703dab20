#!/usr/bin/env bash
# Measures the desktop program in a real window under Xvfb, driven by real
# mouse events from xdotool:
#   - CPU use (all threads, /proc/PID/task/*/schedstat) with nothing happening;
#   - CPU use with the left button held on the canvas with Paint, still and
#     moving, and while dragging a Box;
#   - the time from a press of the button to the presented frame that shows
#     its effect, from the program's own trace (KOLVEX_TRACE_PRESENT);
#   - the peak resident memory (VmHWM, /proc/PID/status).
# Prints one line per figure, with its goal where there is one.
#
#   devtools/measure_desktop.sh [path/to/kolvex [program arguments...]]
#
# Build the program optimised first (e.g. `cmake --preset bench && cmake
# --build --preset bench`, then pass build-bench/kolvex). Needs Xvfb and
# xdotool (Debian packages xvfb, xdotool). IDLE_SECONDS (10), DRAG_SECONDS
# (5) and CLICKS (60) change the lengths, SETTLE_SECONDS (2) the wait before
# the idle figure, SCALE (1) the window's scale. IDLE_ONLY=1 stops after the
# idle figure; IDLE_KEYS (none) are typed first (F2: the idle figure with
# the loupe shown). Program arguments go after the tool's own `--scale SCALE
# --date 01-02-2027` (a picture to open, say).
#
# Several runs in one, all on the same display, one after the other:
#   SCALES="1 2 3 4"  the program at each of these scales;
#   PEERS=1           Debian's mtpaint and grafx2 too (installed first when
#                     missing), each with its paintbrush (mtPaint's is chosen
#                     from its toolbar: it opens with the rectangle selection;
#                     GrafX2 opens with its freehand brush) and the same moves
#                     around the middle of its canvas: idle CPU, CPU while
#                     painting, peak memory;
#   ROUNDS=3          everything that many times over, interleaved; a table
#                     of the medians follows, with the ratios the goals are on;
#   JSON=FILE         every figure of every run, and the medians, as JSON
#                     (devtools/plot_desktop.sh draws it);
#   SHOTS=DIR         keeps the screenshots taken before and after each
#                     painted circle (every program, every round) in DIR.
# Each painted circle is checked: the pixels of the window that changed
# between the screenshots before and after it are counted (figure
# "painted"), and a run where fewer than 500 changed fails. A window that
# does not come out at the scale asked for (the display too small) fails
# too.
set -euo pipefail

kolvex=${1:-build/kolvex}
shift || true
name=measure_desktop
idle_seconds=${IDLE_SECONDS:-10}
settle_seconds=${SETTLE_SECONDS:-2}
drag_seconds=${DRAG_SECONDS:-5}
clicks=${CLICKS:-60}
scales=${SCALES:-${SCALE:-1}}
rounds=${ROUNDS:-1}
peers=${PEERS:-0}
json=${JSON:-}
tools=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=tests/e2e/lib/common.sh
source "$tools/../tests/e2e/lib/common.sh"

need_tools "xvfb, xdotool" Xvfb xdotool awk
need_program
if [ "$peers" = 1 ]; then
  missing=""
  for p in mtpaint grafx2; do command -v "$p" >/dev/null || missing="$missing $p"; done
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -q >/dev/null
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing >/dev/null
  fi
fi

make_work
# The display fits the largest window asked for.
largest=1
for s in $scales; do [ "$s" -gt "$largest" ] && largest=$s; done
# XVFB_SIZE (WIDTHxHEIGHT) gives another size.
display_size=${XVFB_SIZE:-"$((640 * largest + 40))x$((480 * largest + 40))"}
XVFB_SIZE=$display_size start_xvfb -noreset
echo "Display $display_size; load at the start: $(uptime)"
shots=${SHOTS:-}
[ -z "$shots" ] || mkdir -p "$shots"
: >"$work/results"

# CPU time in nanoseconds, all of the program's threads (the scheduler's
# own count: finer than the clock ticks of /proc/PID/stat). Printed with
# %.0f: Debian's awk (mawk) caps %d at 2^31 - 1, a little over 2 s of CPU.
cpu_ticks() { cat "/proc/$app_pid"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f", t }'; }
# record PROGRAM SCALE FIGURE VALUE
record() { echo "$round $1 $2 $3 $4" >>"$work/results"; }
# cpu_share LABEL GOAL TICKS_BEFORE TICKS_AFTER SECONDS: prints the line and
# sets `share`.
cpu_share() {
  share=$(awk -v t=$(($4 - $3)) -v s="$5" 'BEGIN { printf "%.3f", 100 * t / 1e9 / s }')
  awk -v label="$1" -v goal="$2" -v share="$share" 'BEGIN {
    verdict = goal == "" ? "" : (share <= goal ? " (met)" : " (missed)")
    printf "%-44s %7.2f %% of a core%s\n", label, share, (goal == "" ? "" : "   goal <= " goal " %" verdict)
  }'
}
# The window point for screen point (x, y) at the scale in use.
press_at() {
  xdotool mousemove --window "$window" $(($1 * scale)) $(($2 * scale)) mousedown 1 sleep 0.1 mouseup 1 sleep 0.2
}
# xdotool arguments moving the pointer around a circle of radius 120 * SCALE
# about window point (CX, CY) for DRAG_SECONDS, a step every 10 ms.
circle_moves() {
  awk -v n=$((drag_seconds * 100)) -v w="$window" -v k="$scale" -v cx="$1" -v cy="$2" 'BEGIN {
    for (i = 0; i < n; i++) {
      a = i * 0.05
      printf "mousemove --window %s %d %d sleep 0.01 ", w, cx + k * 120 * cos(a), cy + k * 120 * sin(a)
    }
  }'
}
# shoot NAME: a screenshot of the window into $work/NAME.png (and SHOTS).
shoot() {
  import -window "$window" "$work/$1.png" 2>/dev/null || fail "no screenshot of the window"
  [ -z "$shots" ] || cp "$work/$1.png" "$shots/$shot_name-round$round-$1.png"
}
# painted PROGRAM: how many pixels of the window changed between the shots
# "before" and "after" of the circle just drawn; records it, and fails
# when fewer than 500 did: a one-pixel circle of radius 120 changes some
# 750, the pointer moving over a dialogue that took the moves under 100.
painted() {
  local n
  n=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 >/dev/null || true)
  n=${n%% *}
  printf "%-44s %7s pixels\n" "Pixels of the window changed by the circle" "$n"
  record "$1" "$scale" painted "$n"
  [ "$n" -ge 500 ] || fail "$1: the circle changed only $n pixels: it did not paint"
}
# circle_share LABEL CX CY: the CPU share while the pointer goes around the
# circle (with the button held, as it is when this is called), then the release.
circle_share() {
  local before after start end seconds
  before=$(cpu_ticks)
  start=$(date +%s%N)
  # shellcheck disable=SC2046
  xdotool $(circle_moves "$2" "$3")
  end=$(date +%s%N)
  after=$(cpu_ticks)
  xdotool mouseup 1 sleep 0.3
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  cpu_share "$1 (${seconds} s)" "" "$before" "$after" "$seconds"
}
idle_share() {
  local before after
  # shellcheck disable=SC2086  # IDLE_KEYS is a list of keys
  [ -n "${IDLE_KEYS:-}" ] && xdotool key $IDLE_KEYS
  sleep "$settle_seconds"
  before=$(cpu_ticks)
  sleep "$idle_seconds"
  after=$(cpu_ticks)
  cpu_share "CPU, window open, nothing happening (${idle_seconds} s)" 0.1 "$before" "$after" "$idle_seconds"
}
peak_memory() {
  awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$app_pid/status"
}
# After Esc the program ends; the tool waits up to 5 s for it.
end_program() {
  xdotool key Escape
  for _ in $(seq 100); do running "$app_pid" || break; sleep 0.05; done
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# One run of the program at `scale`.
measure_kolvex() {
  echo "== kolvex at scale $scale (round $round)"
  rm -f "$work/trace"
  KOLVEX_TRACE_PRESENT="$work/trace" "$kolvex" --scale "$scale" --date 01-02-2027 "$@" \
    >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  wait_for_window
  xdotool windowfocus "$window" 2>/dev/null || true
  local mid_x=$((340 * scale)) mid_y=$((230 * scale)) geometry
  # The window at the scale asked for, or the figures are for another one.
  sleep 0.5
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
  echo "Window $geometry"
  [ "$geometry" = "$((640 * scale))x$((480 * scale))" ] ||
    fail "the window is $geometry, not scale $scale: $(cat "$work/stderr")"
  shot_name="kolvex-scale$scale"

  # 1. Nothing happening.
  idle_share
  record kolvex "$scale" idle "$share"
  if [ "${IDLE_ONLY:-0}" = 1 ]; then
    end_program
    return
  fi

  # 2. Paint: the button held still on the canvas, then moving.
  press_at 30 80
  xdotool mousemove --window "$window" "$mid_x" "$mid_y" mousedown 1 sleep 0.5
  local before after
  before=$(cpu_ticks)
  sleep "$drag_seconds"
  after=$(cpu_ticks)
  cpu_share "CPU, Paint, button held still (${drag_seconds} s)" "" "$before" "$after" "$drag_seconds"
  record kolvex "$scale" paint_still "$share"
  shoot before
  circle_share "CPU, Paint, button held and moving" "$mid_x" "$mid_y"
  record kolvex "$scale" paint "$share"
  shoot after
  painted kolvex

  # 3. Box dragged around.
  press_at 30 120
  xdotool mousemove --window "$window" "$mid_x" "$mid_y" mousedown 1 sleep 0.3
  circle_share "CPU, dragging a Box" "$mid_x" "$mid_y"
  record kolvex "$scale" box "$share"

  # 4. Press to presented frame: Paint, then presses at scattered points of
  # the canvas, the pointer moved some 40-120 ms before each press.
  press_at 30 80
  local traced args
  traced=$(wc -l <"$work/trace")
  args=$(awk -v n="$clicks" -v w="$window" -v k="$scale" 'BEGIN {
    srand(7)
    for (i = 0; i < n; i++) {
      x = 70 + int(rand() * 540); y = 50 + int(rand() * 360)
      printf "mousemove --window %s %d %d sleep %.3f mousedown 1 sleep 0.03 mouseup 1 sleep %.3f ", \
        w, k * x + int(k / 2), k * y + int(k / 2), 0.04 + rand() * 0.08, 0.05 + rand() * 0.1
    }
  }')
  # shellcheck disable=SC2086
  xdotool $args
  sleep 0.5
  # The presses measured here are the lines added since step 3.
  tail -n +"$((traced + 1))" "$work/trace" >"$work/clicks"
  report_latency "Press seen -> frame presented" 2 3 latency
  report_latency "Press arrived (at the latest) -> presented" 1 "" latency_arrived

  # 5. Peak memory.
  local mb
  mb=$(peak_memory)
  awk -v mb="$mb" 'BEGIN { printf "%-44s %7.1f MB   goal < 40 MB%s\n", "Peak resident memory (VmHWM)", mb, (mb < 40 ? " (met)" : " (missed)") }'
  record kolvex "$scale" memory "$mb"
  end_program
}
# report_latency LABEL COLUMN GOAL FIGURE: p50, p95 and max of the trace's
# present time less COLUMN; records p95.
report_latency() {
  local label=$1 column=$2 goal=$3 figure=$4 line
  line=$(awk -v c="$column" '{ print ($3 - $c) / 1e6 }' "$work/clicks" | sort -n | awk -v label="$label" -v goal="$goal" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { printf "%-44s no presses traced\n", label; exit }
      p50 = v[int(0.5 * NR + 0.999)]; p95 = v[int(0.95 * NR + 0.999)]
      printf "%-44s p50 %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%d presses)", label, p50, p95, v[NR], NR
      if (goal != "") printf "   goal p95 <= %s ms%s", goal, (p95 <= goal ? " (met)" : " (missed)")
      printf "\n@%.3f\n", p95
    }')
  echo "$line" | grep -v '^@'
  record kolvex "$scale" "$figure" "$(echo "$line" | sed -n 's/^@//p')"
}

# One run of a peer program: the same idle wait and the same circle about
# the middle of its window, with its paintbrush.
measure_peer() {
  local peer=$1 title mid_x mid_y w
  echo "== $peer (round $round)"
  case $peer in
    mtpaint) title='^mtPaint' ;;
    grafx2) title='^GrafX2' ;;
  esac
  # A home of its own for each run: the settings are the defaults, and the
  # backups GrafX2 keeps of a killed run are not offered back to the next.
  # GrafX2 keeps them in ~/.config/grafx2 only when that folder exists, and
  # else beside its program file (/usr/bin): so the folder is made.
  mkdir -p "$work/home-$peer-$round/.config/grafx2"
  HOME="$work/home-$peer-$round" XDG_CONFIG_HOME="$work/home-$peer-$round/.config" "$peer" \
    >"$work/peer.out" 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "$title" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || fail "$peer opened no window"
  sleep 1
  shot_name=$peer
  if [ "$peer" = mtpaint ]; then
    # mtPaint's main window opens at 630 x 400, showing part of the 640 x 480
    # canvas; at 900 x 700 all of it shows (at 175-815, 150-630), the circle
    # well inside. Its settings toolbar, a window of its own, opens over the
    # main one's corner (there is no window manager): it is moved aside.
    xdotool windowsize "$window" 900 700
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      [ "$w" = "$window" ] || xdotool windowmove "$w" 1400 0
    done
    sleep 1
    # It opens with the rectangle selection; the paintbrush is the first
    # button of the tools bar.
    xdotool mousemove --window "$window" 17 79 click 1 sleep 0.5
  fi
  eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/peer_/')"
  # shellcheck disable=SC2154
  mid_x=$((peer_WIDTH / 2)) mid_y=$((peer_HEIGHT / 2))
  echo "Window ${peer_WIDTH}x${peer_HEIGHT}"
  xdotool windowfocus "$window" 2>/dev/null || true
  # GrafX2 opens with its credits over the picture; a click sends them away.
  # Its tool is then the freehand brush.
  [ "$peer" = grafx2 ] && xdotool mousemove --window "$window" "$mid_x" "$mid_y" click 1 sleep 0.5
  idle_share
  record "$peer" 1 idle "$share"
  xdotool mousemove --window "$window" $((mid_x + 120)) "$mid_y" sleep 0.3
  shoot before
  xdotool mousedown 1 sleep 0.3
  circle_share "CPU, painting, button held and moving" "$mid_x" "$mid_y"
  record "$peer" 1 paint "$share"
  shoot after
  painted "$peer"
  if [ "$peer" = mtpaint ]; then
    # The brush paints in colour A, red: a selection would leave the canvas
    # black.
    local red
    red=$(convert "$work/after.png" -crop 640x480+175+150 +repage -fill black +opaque 'rgb(255,0,0)' \
      -fill white -opaque 'rgb(255,0,0)' -format '%[fx:int(mean*w*h+0.5)]' info:)
    printf "%-44s %7s pixels\n" "Canvas pixels painted red (colour A)" "$red"
    [ "$red" -gt 100 ] || fail "mtpaint: the circle left the canvas unpainted (no brush?)"
  fi
  local mb
  mb=$(peak_memory)
  printf "%-44s %7.1f MB\n" "Peak resident memory (VmHWM)" "$mb"
  record "$peer" 1 memory "$mb"
  # GrafX2 answers the request to end with a question: then it is killed.
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 40); do running "$app_pid" || break; sleep 0.05; done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

for round in $(seq "$rounds"); do
  for scale in $scales; do measure_kolvex "$@"; done
  if [ "$peers" = 1 ]; then
    scale=1
    for peer in mtpaint grafx2; do measure_peer "$peer"; done
  fi
done

echo "Load at the end: $(uptime)"
if [ "$rounds" -gt 1 ] || [ -n "$json" ] || [ "$peers" = 1 ] || [ "$(echo "$scales" | wc -w)" -gt 1 ]; then
  python3 "$tools/desktop_figures.py" "$work/results" ${json:+"$json"}
fi
