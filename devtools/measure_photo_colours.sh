#!/usr/bin/env bash
# How close kolvex convert's 16 colours come to a photo, and how fast,
# against ImageMagick's Floyd-Steinberg remap onto the same 16 colours.
#
#   bash devtools/measure_photo_colours.sh [--speed] PHOTO...
#
# Each photo (any format ImageMagick reads) is first made 579 x 397, the
# canvas's size (scaled to cover it and cropped centred), as a PNG, so that
# neither side scales. Then both map it to the colours of
# `kolvex convert --palette PAL.png`; the picture file is turned back into
# a PNG by kolvex convert. The error is the RMSE (0 to 1) of each result
# against the photo after a light blur (sigma 1.5) done in sRGB, and again
# with the blur done in linear light (-colorspace RGB), as `compare -metric
# RMSE` reports it. With --speed, hyperfine times each whole process on the
# first photo: 5 runs of each, interleaved (one run of each in turn), and
# the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
kolvex=${KOLVEX:-$PWD/build/kolvex}
speed=0
if [ "${1:-}" = --speed ]; then speed=1; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [--speed] PHOTO..." >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$kolvex" convert --palette "$tmp/pal.png"

# rmse A B srgb|linear
rmse() {
  local space=()
  [ "$3" = linear ] && space=(-colorspace RGB)
  convert "$1" "${space[@]}" -blur 0x1.5 -depth 16 "$tmp/a.miff"
  convert "$2" "${space[@]}" -blur 0x1.5 -depth 16 "$tmp/b.miff"
  # compare's status is 1 when the images differ, as they do.
  { compare -metric RMSE "$tmp/a.miff" "$tmp/b.miff" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'
}

printf "%-20s %9s %9s %6s   %9s %9s %6s\n" photo "sRGB k" "sRGB IM" ratio "linear k" "linear IM" ratio
first=""
for photo in "$@"; do
  name=$(basename "${photo%.*}")
  in="$tmp/$name.png"
  convert "$photo" -auto-orient -resize '579x397^' -gravity center -extent 579x397 +repage \
    -strip "PNG24:$in"
  [ -n "$first" ] || first=$in
  "$kolvex" convert "$in" "$tmp/K.QZ1" && "$kolvex" convert "$tmp/K.QZ1" "$tmp/k.png"
  convert "$in" -dither FloydSteinberg -remap "$tmp/pal.png" "$tmp/im.png"
  ks=$(rmse "$in" "$tmp/k.png" srgb) is=$(rmse "$in" "$tmp/im.png" srgb)
  kl=$(rmse "$in" "$tmp/k.png" linear) il=$(rmse "$in" "$tmp/im.png" linear)
  printf "%-20s %9.5f %9.5f %6.3f   %9.5f %9.5f %6.3f\n" "$name" "$ks" "$is" \
    "$(echo "$ks / $is" | bc -l)" "$kl" "$il" "$(echo "$kl / $il" | bc -l)"
done

if [ "$speed" = 1 ]; then
  k=() m=()
  for run in 1 2 3 4 5; do
    hyperfine -N -r 1 --export-json "$tmp/run.json" \
      "$kolvex convert $first $tmp/S.QZ1" \
      "convert $first -dither FloydSteinberg -remap $tmp/pal.png $tmp/s.png" >/dev/null 2>&1
    k+=("$(python3 -c "import json;print(json.load(open('$tmp/run.json'))['results'][0]['mean'])")")
    m+=("$(python3 -c "import json;print(json.load(open('$tmp/run.json'))['results'][1]['mean'])")")
  done
  median() { printf "%s\n" "$@" | sort -g | sed -n 3p; }
  km=$(median "${k[@]}") mm=$(median "${m[@]}")
  printf "\nwhole process on %s, median of 5 interleaved: kolvex %.1f ms, ImageMagick %.1f ms (%.2fx)\n" \
    "$(basename "$first")" "$(echo "$km * 1000" | bc -l)" "$(echo "$mm * 1000" | bc -l)" \
    "$(echo "$km / $mm" | bc -l)"
fi
