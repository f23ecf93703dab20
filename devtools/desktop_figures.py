#!/usr/bin/env python3
"""Sums up the runs of devtools/measure_desktop.sh: the median of each figure
over the rounds, the ratios the goals are set on, and (with a second
argument) all of it as JSON for devtools/plot_desktop.sh.

Usage: devtools/desktop_figures.py RESULTS [JSON]
RESULTS has one line per figure of a run: ROUND PROGRAM SCALE FIGURE VALUE.
"""
import json
import statistics
import sys
from collections import defaultdict

LABELS = {
    "idle": ("CPU, nothing happening", "%"),
    "paint_still": ("CPU, Paint, button held still", "%"),
    "paint": ("CPU, painting, button held and moving", "%"),
    "box": ("CPU, dragging a Box", "%"),
    "latency": ("Press seen -> presented, p95", "ms"),
    "latency_arrived": ("Press arrived -> presented, p95", "ms"),
    "memory": ("Peak resident memory", "MB"),
    "painted": ("Window pixels the circle changed", "px"),
}


def main():
    runs = []
    values = defaultdict(list)
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 5 or parts[4] == "":
                continue
            rnd, program, scale, figure, value = parts
            runs.append({"round": int(rnd), "program": program, "scale": int(scale),
                         "figure": figure, "value": float(value)})
            values[(program, int(scale), figure)].append(float(value))
    medians = {key: statistics.median(v) for key, v in values.items()}
    rounds = max((r["round"] for r in runs), default=0)

    columns = sorted({(p, s) for p, s, _ in medians}, key=lambda c: (c[0] != "kolvex", c[0], c[1]))
    heads = [f"{p} x{s}" if p == "kolvex" else p for p, s in columns]
    print(f"\nMedians of {rounds} round(s):")
    print(f"{'':40}" + "".join(f"{h:>13}" for h in heads))
    for figure, (label, unit) in LABELS.items():
        if not any((p, s, figure) in medians for p, s in columns):
            continue
        cells = []
        for p, s in columns:
            v = medians.get((p, s, figure))
            cells.append(f"{'' if v is None else f'{v:.2f} {unit}':>13}")
        print(f"{label:40}" + "".join(cells))

    ratios = {}
    def ratio(name, top, bottom, goal):
        if top in medians and bottom in medians and medians[bottom] > 0:
            r = medians[top] / medians[bottom]
            ratios[name] = r
            verdict = "" if goal is None else f"   goal <= {goal}x {'(met)' if r <= goal else '(missed)'}"
            print(f"{name:60} {r:5.2f}x{verdict}")
    print()
    ratio("painting, kolvex at scale 1 / mtpaint", ("kolvex", 1, "paint"), ("mtpaint", 1, "paint"), 0.7)
    ratio("painting, kolvex at scale 1 / grafx2", ("kolvex", 1, "paint"), ("grafx2", 1, "paint"), None)
    for s in sorted({s for p, s, _ in medians if p == "kolvex" and s > 1}):
        ratio(f"painting, scale {s} / scale 1", ("kolvex", s, "paint"), ("kolvex", 1, "paint"), 1.3)
        ratio(f"dragging a Box, scale {s} / scale 1", ("kolvex", s, "box"), ("kolvex", 1, "box"), 1.3)

    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            json.dump({
                "rounds": rounds,
                "runs": runs,
                "medians": [{"program": p, "scale": s, "figure": fig, "value": v}
                            for (p, s, fig), v in sorted(medians.items())],
                "ratios": ratios,
            }, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
