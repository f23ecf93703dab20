#!/usr/bin/env bash
# Nothing lost, in the real window under Xvfb with real input: the title
# follows change, undo (Ctrl+Z), redo (Ctrl+Y, Ctrl+Shift+Z), save and load;
# Ctrl+Z at the TYPE prompt does nothing; a PNG and a picture file dropped
# on the window (a real XDND drop) open; and every way the run can end from
# outside (Esc, EXIT, the window closed, SIGINT, SIGTERM, SIGHUP) keeps a
# changed picture in the unsaved folder, where it loads back and
# `kolvex --recover` opens it, while a kept one leaves nothing. Headless:
# four runs ending at once keep four pictures, the last kept is the newest
# across a change of time zone, and a blocked folder falls back to the next
# place, private.
#
#   tests/e2e/nothing_lost.sh path/to/kolvex
set -u

kolvex=${1:?usage: nothing_lost.sh path/to/kolvex}
name=nothing_lost

source "$(dirname "$0")/lib/common.sh"
x11_client="$(dirname "$0")/lib/x11_client.py"

need_tools "xvfb, xdotool, imagemagick, python3, x11-utils" Xvfb xdotool import convert python3 xprop
need_program

make_work
start_xvfb -noreset
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_STATE_HOME="$work/state"
# --recover looks in the places a picture falls back to as well.
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
unsaved="$XDG_STATE_HOME/kolvex/unsaved"
printf 'move 1 1\n' >"$work/empty.txt"

yellow=255,255,85 red=170,0,0 black=0,0,0

# Started in $work, where its pictures are: the title names no folder.
start_app() { start_window "$work" "$@"; }

# expect_found_by_name WHAT: the window's older name, WM_NAME, is of a type
# every X tool reads (COMPOUND_TEXT, or STRING for Latin-1), so a search by
# name finds the window whatever picture its title holds.
expect_found_by_name() {
  local names
  names=$(xprop -id "$window" WM_NAME WM_ICON_NAME 2>&1)
  grep -Eq '^WM_NAME\((COMPOUND_TEXT|STRING)\) = ".*Kolvex 2\.0"$' <<<"$names" ||
    fail "$1: the window's WM_NAME is no COMPOUND_TEXT or STRING: $names"
  grep -Eq '^WM_ICON_NAME\((COMPOUND_TEXT|STRING)\) = ' <<<"$names" ||
    fail "$1: the window's WM_ICON_NAME is no COMPOUND_TEXT or STRING: $names"
  xdotool search --name 'Kolvex' 2>/dev/null | grep -qx "$window" ||
    fail "$1: xdotool search --name Kolvex does not find the window ($names)"
}

# The colour of (x, y) in the PNG $1, as "r,g,b".
png_rgb() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# --- The title, undo and redo, save, load, the prompt, drops ---------------
start_app
expect_title "Kolvex 2.0" "at start-up"
red_box 200 150 300 250
expect "the first box" "250 150 $red" "200 200 $red"
expect_title "*Kolvex 2.0" "after a box"
expect_found_by_name "with a change in the title"
xdotool key ctrl+z
expect "the box undone" "250 150 $black" "200 200 $black" "30 350 $red"
expect_title "Kolvex 2.0" "after undo"
xdotool key ctrl+y
expect "the box redone by Ctrl+Y" "250 150 $red"
xdotool key ctrl+z
expect "the box undone again" "250 150 $black"
xdotool key ctrl+shift+z
expect "the box redone by Ctrl+Shift+Z" "250 150 $red"
expect_title "*Kolvex 2.0" "after redo"

click 285 20
answer 5
answer "$work/PIC"
[ -f "$work/PIC.QZ1" ] || fail "Save as wrote no $work/PIC.QZ1: $(cat "$work/stderr")"
expect_title "PIC.QZ1 — Kolvex 2.0" "after saving"
red_box 350 300 450 380
expect "the second box" "400 300 $red"
expect_title "*PIC.QZ1 — Kolvex 2.0" "after a change"
expect_found_by_name "with a picture's name and a change in the title"
click 225 20
answer "$work/PIC.QZ1"
expect "the saved picture loaded" "400 300 $black" "250 150 $red"
expect_title "PIC.QZ1 — Kolvex 2.0" "after loading"

# Ctrl+Z at the TYPE prompt: nothing (else it would take the text away again).
click 30 320
xdotool mousemove --window "$window" 400 350 mousedown 1 sleep 0.2
xdotool key ctrl+z
xdotool mouseup 1
answer "hi"
sleep 0.5
expect_title "*PIC.QZ1 — Kolvex 2.0" "after text with Ctrl+Z at its prompt"

# Drops: a PNG (read as convert reads it), then a picture file; each one step.
"$kolvex" convert "$work/PIC.QZ1" "$work/pic.png" 2>>"$work/stderr" || fail "convert failed"
red_box 100 380 150 420
expect "a third box" "125 380 $red"
python3 "$x11_client" drop "$window" $((X + 320)) $((Y + 240)) "$work/pic.png" ||
  fail "the PNG drop did not go through"
expect "the dropped PNG" "125 380 $black" "250 150 $red"
expect_title "pic.png — Kolvex 2.0" "after dropping a PNG"
xdotool key ctrl+z
expect "the drop undone" "125 380 $red"
expect_title "*PIC.QZ1 — Kolvex 2.0" "after undoing the drop: the picture before it, named as it was"
python3 "$x11_client" drop "$window" $((X + 320)) $((Y + 240)) "$work/PIC.QZ1" ||
  fail "the picture file drop did not go through"
expect "the dropped picture file" "125 380 $black" "250 150 $red"
expect_title "PIC.QZ1 — Kolvex 2.0" "after dropping a picture file"

# The picture is kept (just opened): ending leaves nothing.
xdotool key Escape
expect_end "Esc after the drop"
[ -e "$unsaved" ] && [ -n "$(ls -A "$unsaved")" ] && fail "a kept picture left $(ls "$unsaved")"
grep -q "not saved" "$work/stderr" && fail "a kept picture was reported unsaved: $(cat "$work/stderr")"

# --- Every way to end keeps a changed picture ------------------------------
count=0
for way in esc exit close INT TERM HUP; do
  start_app
  red_box 200 150 300 250
  expect "$way: the box" "250 150 $red"
  expect_title "*Kolvex 2.0" "$way: after a box"
  case $way in
    esc) xdotool key Escape ;;
    exit) click 342 20 ;;
    close) python3 "$x11_client" close "$window" ;;
    *) kill -"$way" "$app_pid" ;;
  esac
  expect_end "$way"
  count=$((count + 1))
  kept=$(sed -n 's/^kolvex: the picture was not saved; it is kept in //p' "$work/stderr")
  [ -n "$kept" ] || fail "$way: no message of the kept picture: $(cat "$work/stderr")"
  [ -f "$kept" ] && [ "$(dirname "$kept")" = "$unsaved" ] || fail "$way: no kept file $kept"
  [ "$(ls "$unsaved" | wc -l)" = "$count" ] || fail "$way: $(ls "$unsaved") in the unsaved folder"
  "$kolvex" --script "$work/empty.txt" --shot "$work/back.png" "$kept" 2>/dev/null ||
    fail "$way: the kept picture does not load"
  [ "$(png_rgb "$work/back.png" 250 150)" = "$red" ] &&
    [ "$(png_rgb "$work/back.png" 250 200)" = "$black" ] ||
    fail "$way: the kept picture is not the canvas"
  newest=$kept
  sleep 1  # one file a second: each gets its own time
done

# --recover opens the newest, in the window and headless.
start_app --recover
expect "--recover" "250 150 $red" "250 200 $black"
# The title says where the recovered picture lives.
expect_title "$(basename "$newest") ($unsaved) — Kolvex 2.0" "after --recover"
xdotool key Escape
expect_end "Esc after --recover"
[ "$(ls "$unsaved" | wc -l)" = "$count" ] || fail "the recovered picture was kept again"
"$kolvex" --script "$work/empty.txt" --recover --shot "$work/recovered.png" ||
  fail "--recover with --script failed"
[ "$(png_rgb "$work/recovered.png" 250 150)" = "$red" ] || fail "--recover with --script"

# --- Headless runs: each keeps its own, ordered as they ended --------------
export XDG_STATE_HOME="$work/headless"
unsaved="$XDG_STATE_HOME/kolvex/unsaved"
printf 'move 42 430\ndown\nup\nmove 30 120\ndown\nup\nmove 150 150\ndown\npoll 1\nmove %s\nup\n' \
  "250 200" >"$work/red_box.txt"

# Four runs ending at once keep four pictures, and each names its own.
runs=""
for i in 1 2 3 4; do
  "$kolvex" --script "$work/red_box.txt" --keep-unsaved 2>"$work/err$i" &
  runs="$runs $!"
done
for run in $runs; do wait "$run"; done
[ "$(ls "$unsaved" | wc -l)" = 4 ] || fail "four runs at once kept $(ls "$unsaved")"
kept_names=$(sed -n 's/^kolvex: the picture was not saved; it is kept in //p' "$work"/err[1-4] | sort -u)
[ "$(echo "$kept_names" | wc -l)" = 4 ] || fail "four runs at once named $kept_names"

# A run in a time zone a day behind the one before it is still the newest.
sed 's/^move 150 150$/move 400 300/; s/^move 250 200$/move 500 400/' "$work/red_box.txt" \
  >"$work/red_box2.txt"
TZ=UTC-14 "$kolvex" --script "$work/red_box.txt" --keep-unsaved 2>/dev/null
TZ=UTC+12 "$kolvex" --script "$work/red_box2.txt" --keep-unsaved 2>/dev/null
"$kolvex" --script "$work/empty.txt" --recover --shot "$work/recovered.png" ||
  fail "--recover after a change of time zone failed"
[ "$(png_rgb "$work/recovered.png" 450 300)" = "$red" ] &&
  [ "$(png_rgb "$work/recovered.png" 200 150)" = "$black" ] ||
  fail "--recover did not open the picture kept last, in an earlier time zone"

# A plain file in the folder's way (it stops root too): the picture goes to
# the next place, private, and the message names it.
mkdir -p "$work/blocked"
: >"$work/blocked/kolvex"
for place in "$HOME/.local/state/kolvex/unsaved" "$TMPDIR/kolvex-$(id -u)/unsaved"; do
  XDG_STATE_HOME="$work/blocked" "$kolvex" --script "$work/red_box.txt" --keep-unsaved \
    2>"$work/err_fallback" || fail "a fallback run failed: $(cat "$work/err_fallback")"
  grep -q "^kolvex: cannot keep the picture in $work/blocked/kolvex/unsaved: " \
    "$work/err_fallback" || fail "no word of the blocked folder: $(cat "$work/err_fallback")"
  kept=$(sed -n 's/^kolvex: the picture was not saved; it is kept in //p' "$work/err_fallback")
  [ "$(dirname "$kept")" = "$place" ] && [ -s "$kept" ] ||
    fail "not kept in $place: $(cat "$work/err_fallback")"
  [ "$(stat -c %a "$place")" = 700 ] && [ "$(stat -c %a "$kept")" = 600 ] ||
    fail "$place or $kept is readable by others"
  rm -rf "$HOME/.local/state/kolvex"
  : >"$HOME/.local/state/kolvex"
done

echo "$name: passed"
