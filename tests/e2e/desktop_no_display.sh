#!/usr/bin/env bash
# With no display to open (no DISPLAY, no Wayland, nothing chosen), the
# program says so in its own words alone, and ends with status 2.
#
#   tests/e2e/desktop_no_display.sh path/to/kolvex
set -u

kolvex=${1:?usage: desktop_no_display.sh path/to/kolvex}
name=desktop_no_display

source "$(dirname "$0")/lib/common.sh"

need_program
make_work

for runtime in unset "$work"; do
  status=0
  if [ "$runtime" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$kolvex" \
      >"$work/stdout" 2>"$work/stderr" || status=$?
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$runtime" "$kolvex" \
      >"$work/stdout" 2>"$work/stderr" || status=$?
  fi
  [ "$status" = 2 ] || fail "XDG_RUNTIME_DIR $runtime: exit status $status, expected 2"
  printf '%s\n' "kolvex: cannot open the window: cannot open the display: none found (is DISPLAY set?)" \
    "kolvex: use --script FILE to run without a display" >"$work/wanted"
  diff "$work/wanted" "$work/stderr" >/dev/null ||
    fail "XDG_RUNTIME_DIR $runtime: standard error was: $(cat "$work/stderr")"
  [ -s "$work/stdout" ] && fail "XDG_RUNTIME_DIR $runtime: output on standard output"
done
echo "$name: passed"
