#!/usr/bin/env bash
# Writes src/platform/ScreenshotNames.cpp: the names GNOME Shell's screenshot tool gives its
# folders and files in the program's languages, read from the tool's own translations (Debian's
# gnome-shell-common, read with msgunfmt from gettext). Run by hand when the tool's names change;
# the program reads the table it writes, never the translations.
#
#   scripts/screenshot-names.sh [output]
#
# LOCALES names another folder of catalogues than /usr/share/locale (one unpacked from the
# package, for instance). A missing catalogue, a name it lacks or one without its placeholders
# stops the script with an error, and nothing is written: the table in place stays as it was.
set -euo pipefail
shopt -s inherit_errexit

locales=${LOCALES:-/usr/share/locale}
output=${1:-"$(dirname "$0")/../src/platform/ScreenshotNames.cpp"}

fail() {
    echo "screenshot-names.sh: $*" >&2
    exit 1
}

# The catalogue of `lang` as text, or nothing for English, which the names are written in.
catalogue() {
    local lang=$1 file
    [[ $lang == en ]] && return
    file=$locales/$lang/LC_MESSAGES/gnome-shell.mo
    [[ -f $file ]] || fail "no catalogue for $lang: $file"
    msgunfmt --no-wrap "$file" || fail "cannot read $file"
}

# The translation of `id` in the catalogue text `messages` of `lang`, or `id` itself for English.
translated() {
    local lang=$1 messages=$2 id=$3 text
    if [[ $lang == en ]]; then
        printf '%s' "$id"
        return
    fi
    text=$(awk -v id="msgid \"$id\"" '$0 == id { getline; sub(/^msgstr "/, ""); sub(/"$/, ""); print; exit }' \
        <<<"$messages")
    [[ -n $text ]] || fail "the $lang catalogue has no name for \"$id\""
    printf '%s' "$text"
}

# The tool ships no Serbian in Latin letters: its Cyrillic names written in Latin, as Serbian
# does letter for letter.
latin() {
    sed -e 's/Љ/Lj/g; s/Њ/Nj/g; s/Џ/Dž/g; s/љ/lj/g; s/њ/nj/g; s/џ/dž/g' \
        -e 'y/АБВГДЂЕЖЗИЈКЛМНОПРСТЋУФХЦЧШабвгдђежзијклмнопрстћуфхцчш/ABVGDĐEŽZIJKLMNOPRSTĆUFHCČŠabvgdđežzijklmnoprstćufhcčš/'
}

row() {
    local code=$1 lang=$2 filter=${3:-cat} messages shots casts shot cast
    messages=$(catalogue "$lang")
    shots=$(translated "$lang" "$messages" 'Screenshots' | $filter)
    casts=$(translated "$lang" "$messages" 'Screencasts' | $filter)
    shot=$(translated "$lang" "$messages" 'Screenshot from %s' | $filter)
    cast=$(translated "$lang" "$messages" 'Screencast from %d %t.webm' | $filter)
    # The recorder puts its own extension on the name (WebM, or MP4 in later versions).
    cast=${cast%.webm}
    [[ $shot == *%s* ]] || fail "the $lang capture name has no date: $shot"
    [[ $cast == *%d* && $cast == *%t* ]] || fail "the $lang recording name has no date and time: $cast"
    printf '    {u"%s", u"%s", u"%s", u"%s", u"%s"},\n' "$code" "$shots" "$casts" "$shot" "$cast"
}

table() {
    echo '// Written by scripts/screenshot-names.sh from gnome-shell-common; do not edit by hand.'
    echo '#include "platform/ScreenshotNames.h"'
    echo
    echo 'namespace ScreenshotNames {'
    echo
    echo 'namespace {'
    echo
    echo 'constexpr Language languages[] = {'
    row en en
    row fr fr
    row de de
    row es es
    row it it
    row pt pt
    row pt_BR pt_BR
    row ru ru
    row sr sr
    row sr@latin sr latin
    echo '};'
    echo
    echo '} // namespace'
    echo
    echo 'std::span<const Language> all() { return languages; }'
    echo
    echo '} // namespace ScreenshotNames'
}

# The whole table first, then in place of the old one.
written=$(table)
printf '%s\n' "$written" >"$output.new"
mv "$output.new" "$output"
