#!/usr/bin/env bash
# Makes the seeds of the image fuzz target in fuzz/seeds/image/:
# small images in every format read, each kind of its files the decoders
# take a path of their own for (grey, palette, alpha, 16 bits, interlaced,
# progressive, CMYK, every EXIF orientation, animations), with ImageMagick.
#   bash fuzz/make_image_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/seeds/image
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
# No date or time chunks: the same seeds every time.
convert() { command convert -define png:exclude-chunk=date,time "$@"; }
trap 'rm -rf "$tmp"' EXIT
# A 12 x 8 picture of four colours and a ramp, with some alpha.
convert -size 12x8 xc:red -fill blue -draw 'rectangle 6,0 11,3' -fill lime \
  -draw 'rectangle 0,4 5,7' "$tmp/base.png"
convert "$tmp/base.png" \( -size 12x8 gradient:white-black \) -alpha off -compose CopyOpacity \
  -composite "$tmp/alpha.png"
convert "$tmp/base.png" "$out/rgb.png"
convert "$tmp/alpha.png" "$out/rgba.png"
convert "$tmp/base.png" -colorspace Gray "$out/grey.png"
convert "$tmp/base.png" -depth 16 "$out/rgb16.png"
convert "$tmp/base.png" -colors 4 PNG8:"$out/palette.png"
convert "$tmp/base.png" -interlace PNG "$out/interlaced.png"
convert "$tmp/base.png" -quality 80 "$out/baseline.jpg"
convert "$tmp/base.png" -interlace JPEG "$out/progressive.jpg"
convert "$tmp/base.png" -colorspace Gray "$out/grey.jpg"
convert "$tmp/base.png" -colorspace CMYK "$out/cmyk.jpg"
convert "$tmp/base.png" -sampling-factor 4:2:0 -quality 50 "$out/subsampled.jpg"
# ImageMagick's -orient writes no EXIF block into a JPEG made from a PNG:
# the block (one entry, the orientation) is put after the start marker here,
# high byte first for odd orientations, low byte first for even ones.
for o in 2 3 4 5 6 7 8; do
  if [ $((o % 2)) = 1 ]; then
    tiff="MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x0$o\x00\x00"
  else
    tiff="II\x2a\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x0$o\x00\x00\x00"
  fi
  { printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00'"$tiff"'\x00\x00\x00\x00'
    tail -c +3 "$out/baseline.jpg"; } >"$out/orient-$o.jpg"
done
convert "$tmp/base.png" "$out/still.gif"
convert "$tmp/alpha.png" -channel A -threshold 50% "$out/transparent.gif"
convert "$tmp/base.png" -interlace GIF "$out/interlaced.gif"
convert -delay 10 "$tmp/base.png" \( "$tmp/base.png" -negate \) -loop 0 "$out/animated.gif"
convert "$tmp/base.png" -quality 80 "$out/lossy.webp"
convert "$tmp/base.png" -define webp:lossless=true "$out/lossless.webp"
convert "$tmp/alpha.png" -quality 80 "$out/alpha.webp"
convert "$tmp/alpha.png" -define webp:lossless=true "$out/alpha-lossless.webp"
convert -delay 10 "$tmp/base.png" \( "$tmp/base.png" -negate \) -loop 0 "$out/animated.webp"
printf 'not an image\r\n' >"$out/text.txt"
echo "fuzz/seeds/image/ holds $(find "$out" -type f | wc -l) inputs, $(du -sk --apparent-size "$out" | cut -f1) KB"
