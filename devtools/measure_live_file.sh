#!/usr/bin/env bash
# The live file's cost and its writes while painting, headless:
#   devtools/measure_live_file.sh path/to/kolvex [ROUNDS [BASE]]
# A painting script (the Draw tool, 12,000 strokes of 20 moves, about 6 s)
# runs with the live file (--keep-unsaved) and without it (no
# --keep-unsaved: nothing kept at all), the two interleaved over ROUNDS
# rounds of hyperfine (3 runs each); the CPU time (user + system) of each
# and their ratio per round. With BASE (a build with no live file), its run
# with --keep-unsaved joins each round, and the ratio to it is shown too: the
# live file alone, the end's kept picture on both sides. Then the live file's writes in one run, counted
# by strace, per minute of the run's wall time.
set -eu
kolvex=${1:?usage: measure_live_file.sh path/to/kolvex [ROUNDS]}
rounds=${2:-5}
base=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"

python3 - "$work/paint.txt" <<'PY'
import random, sys
random.seed(1)
lines = ['move 30 240', 'down', 'up']
for _ in range(12000):
    x, y = random.randint(70, 600), random.randint(50, 400)
    lines += [f'move {x} {y}', 'down', 'poll 1']
    for _ in range(20):
        x = min(620, max(60, x + random.randint(-6, 6)))
        y = min(420, max(40, y + random.randint(-6, 6)))
        lines.append(f'move {x} {y}')
    lines.append('up')
lines.append('key Esc')
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
PY

for round in $(seq "$rounds"); do
  hyperfine -N --runs 3 --warmup 1 --export-json "$work/r$round.json" \
    "$kolvex --script $work/paint.txt --keep-unsaved" "$kolvex --script $work/paint.txt" \
    ${base:+"$base --script $work/paint.txt --keep-unsaved"} >/dev/null 2>&1
  python3 - "$work/r$round.json" "$round" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))['results']
cpu = [x['user'] + x['system'] for x in r]  # means over the runs
wall = [x['mean'] for x in r]
print(f'round {sys.argv[2]}: CPU with {cpu[0]:.3f} s, without {cpu[1]:.3f} s, '
      f'ratio {cpu[0] / cpu[1]:.4f}; wall {wall[0]:.3f} s / {wall[1]:.3f} s' +
      (f'; base build kept {cpu[2]:.3f} s, ratio {cpu[0] / cpu[2]:.4f}' if len(cpu) > 2 else ''))
PY
  rm -f "$XDG_STATE_HOME"/kolvex/unsaved/*
done

start=$(date +%s.%N)
strace -f -qq -e trace=rename -o "$work/renames" "$kolvex" --script "$work/paint.txt" \
  --keep-unsaved 2>/dev/null
end=$(date +%s.%N)
writes=$(grep -c '/live-.*= 0$' "$work/renames" || true)
python3 -c "import sys; w, t = int(sys.argv[1]), float(sys.argv[2]); print(f'live file writes: {w} in {t:.2f} s (under strace): {60 * w / t:.1f} a minute')" \
  "$writes" "$(echo "$end - $start" | bc)"
