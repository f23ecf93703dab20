#!/usr/bin/env bash
# Makes the README's pictures: each script of docs/tour/ runs headless and its
# final screen goes to docs/images/NAME.png.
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
