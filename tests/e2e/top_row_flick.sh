#!/usr/bin/env bash
# Paint flicked onto the screen's top row: the button pressed on the canvas,
# then one reading on row 0 (a quick move up to the menu bar, button held).
# Headless, the run ends at once with status 0, and its screen is the
# start-up screen but for the dab, clipped by the top edge, and the Paint
# box that a reading left of the canvas opens in the top bar: the panels,
# the colour grid, the bottom strip and the canvas are as start-up left them.
#
#   tests/e2e/top_row_flick.sh path/to/kolvex
set -u

kolvex=${1:?usage: top_row_flick.sh path/to/kolvex}
name=top_row_flick

source "$(dirname "$0")/lib/common.sh"

need_tools "imagemagick, coreutils" convert compare timeout
need_program

make_work

printf 'state 95 36 0\nstate 95 36 1\nstate 43 0 1\n' >"$work/flick.txt"
fixed=(--date 01-02-2027 --clock 43200)

timeout 30 "$kolvex" --script /dev/null "${fixed[@]}" --shot "$work/start.png" \
  >"$work/stdout" 2>"$work/stderr" || fail "start-up alone: status $?: $(cat "$work/stderr")"

timeout 30 "$kolvex" --script "$work/flick.txt" "${fixed[@]}" --shot "$work/flick.png" \
  >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" -ne 124 ] || fail "the run had not ended after 30 s"
[ "$status" -eq 0 ] || fail "the run ended with status $status: $(cat "$work/stderr")"

dab=$(convert "$work/flick.png" -format '%[hex:p{43,0}]' info:)
[ "$dab" = FFFFFF ] || fail "no white dab at (43, 0): the pixel is #$dab"

# Both screens with the top bar (rows 7-32) and the dab's square blacked out.
for shot in start flick; do
  convert "$work/$shot.png" -fill black -draw "rectangle 0,7 639,32" -draw "rectangle 37,0 49,6" \
    "png24:$work/$shot-rest.png"
done
differing=$(compare -metric AE "$work/start-rest.png" "$work/flick-rest.png" null: 2>&1) ||
  fail "$differing pixels besides the dab and the top bar differ from the start-up screen"
echo "$name: passed"
