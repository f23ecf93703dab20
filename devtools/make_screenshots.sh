#!/usr/bin/env bash
# Makes the README's pictures: each script of docs/tour/ runs headless and its
# final screen goes to docs/images/NAME.png. Then the pictures of images
# brought in: a photo and a game screenshot (from Debian's opencv-doc and
# emscripten packages, when they are installed), each made the canvas's size
# (NAME-before.png) and converted by kolvex convert as `kolvex FILE` would
# show it (NAME-after.png); the photo also undithered (photo-undithered.png).
#   devtools/make_screenshots.sh [path/to/kolvex]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kolvex=${1:-$here/build/kolvex}
cd "$here/docs/tour"
for script in *.txt; do
  name=${script%.txt}
  "$kolvex" --script "$script" --shot "$here/docs/images/$name.png" --date 12-30-2026 --clock 43200
  echo "docs/images/$name.png"
done

# Sources and licences: fruits.jpg is OpenCV's sample data (opencv-doc,
# Apache-2.0 and BSD-3-Clause); screenshot.jpg is from Emscripten's tests
# (emscripten, MIT or NCSA). Both as /usr/share/doc/PACKAGE/copyright says.
images=$here/docs/images
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for pair in photo:/usr/share/doc/opencv-doc/examples/data/fruits.jpg \
  screenshot:/usr/share/emscripten/tests/screenshot.jpg; do
  name=${pair%%:*} source=${pair#*:}
  if [ ! -f "$source" ]; then
    echo "skipped docs/images/$name-*.png: $source is missing (install its package)" >&2
    continue
  fi
  command -v convert >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 1; }
  convert "$source" -auto-orient -resize '579x397^' -gravity center -extent 579x397 +repage \
    -strip "PNG24:$images/$name-before.png"
  "$kolvex" convert "$images/$name-before.png" "$tmp/P.QZ1" --date 12-30-2026
  "$kolvex" convert "$tmp/P.QZ1" "$images/$name-after.png" --date 12-30-2026
  echo "docs/images/$name-before.png docs/images/$name-after.png"
  if [ "$name" = photo ]; then
    "$kolvex" convert "$images/$name-before.png" "$tmp/N.QZ1" --dither none --date 12-30-2026
    "$kolvex" convert "$tmp/N.QZ1" "$images/photo-undithered.png" --date 12-30-2026
    echo "docs/images/photo-undithered.png"
  fi
done
