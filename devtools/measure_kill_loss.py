#!/usr/bin/env python3
"""Work lost on SIGKILL, headless: a run reads its script from a pipe that a
painter writes at a human pace (a 20-move stroke every 0.1 s, the Draw tool),
and is killed with SIGKILL at a random moment 3 to 9 s in. The picture in
its live file is as old as that file's last write: the work lost is the time
from then to the kill (the painting never stops). Repeated RUNS times.
With --minute, one run paints so for 60 s and ends with Esc instead, and the
live file's writes are counted (each write is a new file: a new inode and time,
looked at every 20 ms).

  devtools/measure_kill_loss.py path/to/kolvex [RUNS | --minute]
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

kolvex = sys.argv[1]
minute = len(sys.argv) > 2 and sys.argv[2] == '--minute'
runs = 1 if minute else int(sys.argv[2]) if len(sys.argv) > 2 else 10
random.seed(7)
losses = []
with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, 'state'))
    unsaved = os.path.join(work, 'state', 'kolvex', 'unsaved')
    for run in range(runs):
        app = subprocess.Popen([kolvex, '--script', '/dev/stdin', '--keep-unsaved'],
                               stdin=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        app.stdin.write(b'move 30 240\ndown\nup\n')
        kill_at = time.monotonic() + (60 if minute else random.uniform(3, 9))
        x, y = 300, 200
        inodes, next_look = set(), 0
        while time.monotonic() < kill_at:
            if minute and time.monotonic() >= next_look:
                next_look = time.monotonic() + 0.02
                for f in os.listdir(unsaved) if os.path.isdir(unsaved) else []:
                    if f.startswith('live-'):
                        try:
                            st = os.stat(os.path.join(unsaved, f))
                            inodes.add((st.st_ino, st.st_mtime_ns))
                        except FileNotFoundError:
                            pass
            lines = [f'move {x} {y}', 'down', 'poll 1']
            for _ in range(20):
                x = min(620, max(60, x + random.randint(-6, 6)))
                y = min(420, max(40, y + random.randint(-6, 6)))
                lines.append(f'move {x} {y}')
            lines += ['up', 'move 600 300', 'poll 2']
            app.stdin.write(('\n'.join(lines) + '\n').encode())
            app.stdin.flush()
            time.sleep(min(0.1, max(0, kill_at - time.monotonic())))
        if minute:
            app.stdin.write(b'key Esc\n')
            app.stdin.close()
            app.wait()
            print(f'live file writes in 60 s of painting: {len(inodes)} (distinct files seen)')
            sys.exit(0)
        app.send_signal(signal.SIGKILL)
        killed = time.time()
        app.wait()
        live = [f for f in os.listdir(unsaved) if f.startswith('live-')]
        loss = killed - os.stat(os.path.join(unsaved, live[0])).st_mtime if live else float('inf')
        losses.append(loss)
        print(f'run {run + 1}: {loss:.3f} s lost')
        for f in os.listdir(unsaved):
            os.remove(os.path.join(unsaved, f))
print(f'work lost on SIGKILL over {runs} runs: mean {sum(losses) / runs:.3f} s, '
      f'max {max(losses):.3f} s')
