#!/usr/bin/env bash
# Draws the desktop figures against the window's scale: CPU while painting
# and while dragging a Box (left axis) and press -> presented p95 (right
# axis), the medians from the JSON of devtools/measure_desktop.sh.
#
#   JSON=figures.json SCALES="1 2 3 4" ROUNDS=3 devtools/measure_desktop.sh build-bench/kolvex
#   devtools/plot_desktop.sh figures.json docs/images/desktop_scale.png
#
# Needs gnuplot (Debian package gnuplot-nox) and python3.
set -euo pipefail

json=${1:?usage: plot_desktop.sh FIGURES.json OUT.png}
out=${2:?usage: plot_desktop.sh FIGURES.json OUT.png}
command -v gnuplot >/dev/null || { echo "plot_desktop: gnuplot is not installed (Debian package gnuplot-nox)" >&2; exit 1; }
data=$(mktemp)
trap 'rm -f "$data"' EXIT

python3 - "$json" >"$data" <<'PY'
import json, sys
figures = json.load(open(sys.argv[1]))
by = {}
for m in figures["medians"]:
    if m["program"] == "kolvex":
        by.setdefault(m["scale"], {})[m["figure"]] = m["value"]
for scale in sorted(by):
    f = by[scale]
    print(scale, f.get("paint", "NaN"), f.get("box", "NaN"), f.get("latency", "NaN"))
for name in ("mtpaint", "grafx2"):
    peer = [m["value"] for m in figures["medians"] if m["program"] == name and m["figure"] == "paint"]
    print("#", name, peer[0] if peer else "NaN")
PY
mtpaint=$(sed -n 's/^# mtpaint //p' "$data")
grafx2=$(sed -n 's/^# grafx2 //p' "$data")
rounds=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["rounds"])' "$json")

gnuplot <<GP
set terminal png size 720,460 font ",10"
set output "$out"
set title "Kolvex desktop window under Xvfb, medians of $rounds runs"
set xlabel "window scale"
set xtics 1
set xrange [0.7:4.3]
set ylabel "CPU, % of a core"
set y2label "press -> frame presented, p95 (ms)"
set yrange [0:*]
set y2range [0:*]
set ytics nomirror
set y2tics
set key bottom right
set grid ytics
$( [ "$mtpaint" != NaN ] && echo "set label 1 sprintf('mtPaint painting with its brush: %.1f %%', $mtpaint) at graph 0.05, graph 0.14" )
$( [ "$grafx2" != NaN ] && echo "set label 2 sprintf('GrafX2 painting with its brush: %.1f %%', $grafx2) at graph 0.05, graph 0.08" )
plot "$data" using 1:2 with linespoints lw 2 pt 7 title "CPU, painting", \
     "$data" using 1:3 with linespoints lw 2 pt 5 title "CPU, dragging a Box", \
     "$data" using 1:4 axes x1y2 with linespoints lw 2 pt 9 dt 2 title "latency p95 (right)"
GP
echo "plot_desktop: wrote $out"
