#!/usr/bin/env bash
# Where the window's pictures go, under Xvfb with real keys and clicks:
# Ctrl+S writes the opened file with the new drawing and the title's * goes
# (with no name yet it writes nothing and the title says so for a moment);
# a window opened on DIR/PIC.QZ1 takes a name typed at Save as in DIR, and
# the title shows DIR; a name typed with an accent is a UTF-8 file name,
# read back by Load, and an old file under the raw byte name still loads.
#
#   tests/e2e/picture_files.sh path/to/kolvex
set -u

kolvex=${1:?usage: picture_files.sh path/to/kolvex}
name=picture_files

source "$(dirname "$0")/lib/common.sh"

need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import convert
need_program

make_work
start_xvfb
export HOME="$work/home"
mkdir -p "$HOME" "$work/start" "$work/pics"

yellow=255,255,85 red=170,0,0 black=0,0,0

# The window, started in $work/start (as a file manager starts it in the
# home folder) with the arguments given.
start_app() { start_window "$work/start" "$@"; }

# wait_for FILE WHAT: FILE is there within 30 s.
wait_for() {
  local end=$((SECONDS + 30))
  until [ -e "$1" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "$2: no $1 (in $(ls -A "$(dirname "$1")"))"
    sleep 0.1
  done
}

# The canvas colour of screen pixel (x, y) in the picture file $1, as "r,g,b".
picture_rgb() {
  convert_png="$work/check.png"
  rm -f "$convert_png"
  "$kolvex" convert "$1" "$convert_png" 2>>"$work/stderr" || fail "convert $1 failed"
  local px=$(($2 - 56)) py=$(($3 - 33))
  convert "$convert_png" -format \
    "%[fx:int(255*p{$px,$py}.r+0.5)],%[fx:int(255*p{$px,$py}.g+0.5)],%[fx:int(255*p{$px,$py}.b+0.5)]" \
    info:
}

pics="$work/pics"
# A picture to open: one red box, drawn headless.
printf '%s\n' "move 42 430" down up "move 30 120" down up "move 200 150" down "poll 1" \
  "move 300 250" up "move 285 20" down "type 5" "key Enter" "type $pics/PIC" "key Enter" up \
  >"$work/make.txt"
"$kolvex" --script "$work/make.txt" 2>"$work/make.err" || fail "PIC.QZ1 not made: $(cat "$work/make.err")"
[ "$(picture_rgb "$pics/PIC.QZ1" 250 150)" = "$red" ] || fail "the picture made has no box"

# --- Ctrl+S writes the opened file; the title names its folder -------------
start_app "$pics/PIC.QZ1"
expect "the picture opened" "250 150 $red"
expect_title "PIC.QZ1 ($pics) — Kolvex 2.0" "opened on a picture outside the start folder"
red_box 350 300 450 380
expect "the second box" "400 300 $red"
expect_title "*PIC.QZ1 ($pics) — Kolvex 2.0" "after a change"
[ "$(picture_rgb "$pics/PIC.QZ1" 400 300)" = "$black" ] || fail "the file changed before Ctrl+S"
xdotool key ctrl+s
expect_title "PIC.QZ1 ($pics) — Kolvex 2.0" "after Ctrl+S"
[ "$(picture_rgb "$pics/PIC.QZ1" 400 300)" = "$red" ] || fail "Ctrl+S did not write the new box"
[ "$(picture_rgb "$pics/PIC.QZ1" 250 150)" = "$red" ] || fail "Ctrl+S lost the first box"
# The program never saw the key: its screen is the picture, no dialogue.
expect "no dialogue after Ctrl+S" "400 300 $red" "56 200 $yellow"

# --- Save as takes a typed name in the picture's folder ---------------------
click 285 20
answer 5
answer NEW
wait_for "$pics/NEW.QZ1" "Save as NEW in a window opened on $pics/PIC.QZ1"
[ -e "$work/start/NEW.QZ1" ] && fail "Save as NEW wrote into the start folder"
expect_title "NEW.QZ1 ($pics) — Kolvex 2.0" "after Save as NEW"

# --- An accented name is UTF-8 on disk, and Load reads it back --------------
click 285 20
answer 5
answer "été"
wait_for "$pics/été.QZ1" "Save as été"
ls -A "$pics" | LC_ALL=C grep -q $'\x82' && fail "a raw-byte name was written: $(ls -A "$pics" | od -c)"
red_box 100 380 150 420
expect "a third box" "125 380 $red"
click 225 20
answer "été.QZ1"
expect "été.QZ1 loaded" "125 380 $black" "400 300 $red"
expect_title "été.QZ1 ($pics) — Kolvex 2.0" "after loading été.QZ1"

# A file of an earlier version, under the raw byte name: Load finds it.
mv "$pics/été.QZ1" "$pics/"$'\x82t\x82'".QZ1"
red_box 100 380 150 420
expect "the third box again" "125 380 $red"
click 225 20
answer "été.QZ1"
expect "the raw-named file loaded" "125 380 $black" "400 300 $red"
expect_title "été.QZ1 ($pics) — Kolvex 2.0" "after loading the raw-named file"
xdotool key Escape
expect_end "Esc after the loads"

# --- No name yet: nothing written, the title says so for a moment ----------
start_app
red_box 200 150 300 250
expect_title "*Kolvex 2.0" "after a box"
xdotool key ctrl+s
expect_title "No name yet: FILE > SAVEAS — Kolvex 2.0" "Ctrl+S with no name"
expect_title "*Kolvex 2.0" "two seconds after"
[ -z "$(ls -A "$work/start")" ] || fail "Ctrl+S with no name wrote $(ls -A "$work/start")"
# Not while a dialogue waits: Ctrl+S at Save as's question does nothing.
click 285 20
xdotool key ctrl+s
sleep 0.5
[ "$(xdotool getwindowname "$window")" = "*Kolvex 2.0" ] || fail "Ctrl+S in a dialogue showed a note"
answer 7
expect "the dialogue cancelled" "250 150 $red"
xdotool key Escape
expect_end "Esc after Ctrl+S with no name"
exit 0
