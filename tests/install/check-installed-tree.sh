#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
#   check-installed-tree.sh <build folder> <application id> <reader probe>
# - the program, its shared libraries, every module the build makes and the reader process are
#   there, and each finds its libraries inside the prefix (never in the build folder);
# - a picture is read by the installed reader, with the installed libraries and modules;
# - the desktop entry, which names the installed program, passes desktop-file-validate;
# - the AppStream metadata passes appstreamcli, and the icon is there as SVG and in every size;
# - the licence texts of what the program bundles are there.
# The prefix holds a blank, which the entry's Exec line must quote.
set -euo pipefail
build=$(cd "$1" && pwd)
id=$2
probe=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/with blank/prefix"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; exit 1; }

# The program and its libraries.
[ -x "$prefix/bin/ferrolin" ] || fail "bin/ferrolin is missing"
for library in ferrolin_platform_core ferrolin_platform_data ferrolin_platform_media ferrolin_platform; do
  [ -f "$prefix/lib/ferrolin/lib$library.so" ] || fail "lib/ferrolin/lib$library.so is missing"
done
modules=0
for module in "$build"/ferrolin-plugins/libferrolin-*.so; do
  [ -e "$module" ] || continue
  modules=$((modules + 1))
  [ -f "$prefix/lib/ferrolin/$(basename "$module")" ] || fail "the module $(basename "$module") is not installed"
done
[ "$modules" -gt 0 ] || fail "the build has no module in $build/ferrolin-plugins"
reader="$prefix/lib/ferrolin/ferrolin-reader"
[ -x "$reader" ] || fail "the reader lib/ferrolin/ferrolin-reader is missing"

# Every installed binary finds its libraries, the program's own inside the prefix, and none
# looks into the build folder. (Few processes per binary: the check runs beside the other tests.)
own='^[[:space:]]*(libferrolin[^ ]*) => (.*)/[^/]* \(0x[0-9a-f]+\)$' # the folder may hold blanks
declare -A folders=()
for binary in "$prefix/bin/ferrolin" "$reader" "$prefix"/lib/ferrolin/*.so; do
  name=${binary#"$prefix"/}
  [[ $(readelf -d "$binary") != *"$build"* ]] || fail "$name looks for libraries in the build folder"
  links=$(env -u LD_LIBRARY_PATH ldd "$binary")
  [[ $links != *"not found"* ]] || fail "$name lacks libraries: $(grep "not found" <<<"$links" | tr -s ' \t' ' ')"
  while IFS= read -r line; do
    [[ $line =~ $own ]] || continue
    library=${BASH_REMATCH[1]}
    folder=${BASH_REMATCH[2]}
    [ -n "${folders[$folder]:-}" ] || folders[$folder]=$(realpath -m "$folder")
    [ "${folders[$folder]}" = "$prefix/lib/ferrolin" ] || fail "$name takes $library from $folder"
  done <<<"$links"
done
[ "$(readelf -d "$prefix/bin/ferrolin" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')" = '$ORIGIN/../lib/ferrolin' ] ||
  fail "bin/ferrolin does not look for its libraries in ../lib/ferrolin"

# A picture read by the installed reader, the probe taking the installed libraries before the
# build's (a PNG of one red pixel).
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDATx\x9cc\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xaeB`\x82' >"$scratch/red.png"
LD_LIBRARY_PATH="$prefix/lib/ferrolin" "$probe" "$prefix/lib/ferrolin" "$scratch/red.png" ||
  fail "the installed reader did not read a picture"

# The desktop entry.
entry="$prefix/share/applications/$id.desktop"
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $id.desktop"
  grep -qxF "Exec=\"$prefix/bin/ferrolin\"" "$entry" || fail "the entry's Exec line is not the quoted program: $(grep '^Exec=' "$entry")"
  grep -qxF "TryExec=$prefix/bin/ferrolin" "$entry" || fail "the entry's TryExec is not the program: $(grep '^TryExec=' "$entry")"
  grep -qxF "Icon=$id" "$entry" || fail "the entry's icon is not $id"
else
  fail "share/applications/$id.desktop is missing"
fi

# The icon: the SVG, and each PNG at its own size.
icons="$prefix/share/icons/hicolor"
[ -f "$icons/scalable/apps/$id.svg" ] || fail "the scalable icon is missing"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$icons/${size}x${size}/apps/$id.png"
  if [ ! -f "$png" ]; then
    fail "the ${size}x${size} icon is missing"
    continue
  fi
  # The PNG header: signature, then the IHDR chunk with width and height (big-endian).
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

# The AppStream metadata, alone and with the tree it describes (the entry it launches, its icon).
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed tree"
else
  fail "share/metainfo/$id.metainfo.xml is missing"
fi

# The licence texts of what the program bundles.
[ -f "$prefix/share/doc/ferrolin/LICENSE-lucide" ] || fail "the icons' licence is missing"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "the installed tree in $prefix passes"
