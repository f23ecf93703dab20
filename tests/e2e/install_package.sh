#!/usr/bin/env bash
# Installs the build that holds the given program into a scratch DESTDIR and
# checks that everything a desktop needs lands in its XDG place under /usr:
# the program, the man page (which must name every option that --help
# names), the .desktop entry, both icons, the MIME type and the thumbnailer
# entry (run as a file manager runs it), the AppStream metainfo and the
# copyright. The validators run where they are installed.
# Where CPack's Debian tools are there (dpkg-deb, dpkg-shlibdeps, file), the
# same build is packed into a .deb whose files and computed dependencies are
# checked too.
#
#   tests/e2e/install_package.sh path/to/build/kolvex
set -u

kolvex=${1:?usage: install_package.sh path/to/build/kolvex}
name=install_package

source "$(dirname "$0")/lib/common.sh"

need_program
build_dir=$(cd "$(dirname "$kolvex")" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$build_dir/CMakeCache.txt" ] || fail "$build_dir is not a CMake build directory"
[ -f "$source_dir/cmake/install.cmake" ] || fail "no source tree at $source_dir"

make_work

# Everything the install must put under the prefix.
files=(
  bin/kolvex
  share/man/man1/kolvex.1.gz
  share/applications/kolvex.desktop
  share/icons/hicolor/48x48/apps/kolvex.png
  share/icons/hicolor/scalable/apps/kolvex.svg
  share/mime/packages/kolvex.xml
  share/thumbnailers/kolvex.thumbnailer
  share/metainfo/io.github.kolvex.kolvex.metainfo.xml
  share/doc/kolvex/copyright
)

# --- Install into a DESTDIR ---
root=$work/root
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
for f in "${files[@]}"; do
  [ -s "$root/usr/$f" ] || fail "the install has no /usr/$f"
done
[ -x "$root/usr/bin/kolvex" ] || fail "/usr/bin/kolvex is not executable"
[ "$("$root/usr/bin/kolvex" --version)" = "$("$kolvex" --version)" ] ||
  fail "the installed program does not report the built program's version"

# The man page: gzipped troff that names every option of --help.
man_text=$(gzip -dc "$root/usr/share/man/man1/kolvex.1.gz") || fail "the man page is not gzipped"
grep -q '^\.TH KOLVEX 1 ' <<<"$man_text" || fail "the man page has no .TH KOLVEX 1 header"
options=$("$kolvex" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "--help names no options"
for option in $options; do
  troff=${option//-/\\-}
  grep -qF -- "$troff" <<<"$man_text" || fail "the man page does not describe $option from --help"
done
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/kolvex.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about the man page: $warnings"
fi

# The 48 x 48 icon: a PNG whose header gives that size.
png_head=$(od -An -tx1 -N24 "$root/usr/share/icons/hicolor/48x48/apps/kolvex.png" | tr -d ' \n')
[ "${png_head:0:16}" = 89504e470d0a1a0a ] || fail "the 48x48 icon is not a PNG"
[ "${png_head:32:16}" = 0000003000000030 ] || fail "the 48x48 icon is not 48 x 48 pixels"

desktop=$root/usr/share/applications/kolvex.desktop
for line in 'Exec=kolvex %f' 'Icon=kolvex' 'MimeType=application/x-kolvex-picture;image/png;' \
  'Actions=recover;' '[Desktop Action recover]' 'Exec=kolvex --recover'; do
  grep -qxF "$line" "$desktop" || fail "the .desktop entry has no line $line"
done
# The action's option is one the program takes.
"$root/usr/bin/kolvex" --help | grep -q -- '--recover' || fail "kolvex --help names no --recover"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
else
  echo "$name: desktop-file-validate not installed (desktop-file-utils): skipped"
fi

# The MIME type, compiled as the desktop would: by extension and by header.
if command -v update-mime-database >/dev/null; then
  mime=$work/mime
  mkdir -p "$mime/packages"
  cp "$root/usr/share/mime/packages/kolvex.xml" "$mime/packages/"
  update-mime-database "$mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
  for glob in QZ1 QZ2 QZ3 QZ4 qz1 qz4; do
    grep -q "^[0-9]*:application/x-kolvex-picture:\*\.$glob" "$mime/globs2" ||
      fail "the MIME type does not match *.$glob"
  done
  grep -aqF '"NEW",' "$mime/magic" || fail "the MIME type does not match the \"NEW\", header"
else
  echo "$name: update-mime-database not installed (shared-mime-info): skipped"
fi

# The thumbnailer entry: our picture files' MIME type, and an Exec that,
# with %s, %i and %o filled in as a file manager fills them, gives a PNG of
# at most %s x %s pixels. The picture is made by the installed program from
# a headless screenshot.
thumbnailer=$root/usr/share/thumbnailers/kolvex.thumbnailer
grep -qx '\[Thumbnailer Entry\]' "$thumbnailer" || fail "the thumbnailer entry has no [Thumbnailer Entry] group"
for line in 'TryExec=kolvex' 'Exec=kolvex convert --thumbnail %s %i %o' \
  'MimeType=application/x-kolvex-picture;'; do
  grep -qxF "$line" "$thumbnailer" || fail "the thumbnailer entry has no line $line"
done
mime_type=$(grep -o 'mime-type type="[^"]*"' "$root/usr/share/mime/packages/kolvex.xml" | cut -d'"' -f2)
[ "$mime_type" = application/x-kolvex-picture ] ||
  fail "the MIME type is $mime_type, the thumbnailer's is application/x-kolvex-picture"
: >"$work/empty.txt"
"$root/usr/bin/kolvex" --script "$work/empty.txt" --shot "$work/screen.png" ||
  fail "kolvex --script --shot failed"
"$root/usr/bin/kolvex" convert "$work/screen.png" "$work/PIC.QZ1" --fit >"$work/convert.log" 2>&1 ||
  fail "kolvex convert to a picture file failed: $(cat "$work/convert.log")"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
exec_line=${exec_line//%s/128}
exec_line=${exec_line//%i/$work/PIC.QZ1}
exec_line=${exec_line//%o/$work/thumbnail.png}
# shellcheck disable=SC2086  # the entry's words, as the file manager splits them
PATH=$root/usr/bin:$PATH $exec_line >"$work/thumbnail.log" 2>&1 ||
  fail "the thumbnailer's Exec failed: $(cat "$work/thumbnail.log")"
thumb_head=$(od -An -tx1 -N24 "$work/thumbnail.png" | tr -d ' \n')
[ "${thumb_head:0:16}" = 89504e470d0a1a0a ] || fail "the thumbnailer wrote no PNG"
thumb_width=$((16#${thumb_head:32:8}))
thumb_height=$((16#${thumb_head:40:8}))
[ "$thumb_width" -le 128 ] && [ "$thumb_height" -le 128 ] && [ "$thumb_width" -eq 128 ] ||
  fail "the thumbnail is $thumb_width x $thumb_height pixels, not 128 wide and at most 128 high"

if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.kolvex.kolvex.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
fi

copyright=$root/usr/share/doc/kolvex/copyright
for text in 'License: Expat' 'License: OFL-1.1' 'Terminus Font' 'compiled into /usr/bin/kolvex'; do
  grep -qF "$text" "$copyright" || fail "the copyright file lacks \"$text\""
done

# --- The .deb, packed from the same build ---
missing=""
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "$name: no .deb check, not installed:$missing (Debian packages dpkg-dev, file)"
  exit 0
fi
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -5 "$work/cpack.log")"
debs=("$work"/deb/kolvex_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no kolvex_*.deb"
deb=${debs[0]}
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot read $deb"
for f in "${files[@]}"; do
  grep -q " \./usr/$f\$" <<<"$listing" || fail "the .deb has no /usr/$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
libs="libpng libjpeg62-turbo libgif libwebp"
grep -q '^KOLVEX_DESKTOP:BOOL=OFF$' "$build_dir/CMakeCache.txt" || libs="$libs libsdl2"
for lib in $libs; do
  grep -q "$lib" <<<"$depends" || fail "the .deb's Depends ($depends) does not name $lib"
done
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "the .deb is not in section graphics"
echo "$name: passed"
