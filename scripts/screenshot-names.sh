#!/usr/bin/env bash
# Writes src/platform/ScreenshotNames.cpp: the names GNOME Shell's screenshot tool gives its
# folders and files in the program's languages, read from the tool's own translations (Debian's
# gnome-shell-common, read with msgunfmt from gettext). Run by hand when the tool's names change;
# the program reads the table it writes, never the translations.
set -euo pipefail

locales=/usr/share/locale
output=${1:-"$(dirname "$0")/../src/platform/ScreenshotNames.cpp"}

# The translation of `id` in the catalogue of `lang`, or `id` itself for English.
translated() {
    local lang=$1 id=$2
    if [[ $lang == en ]]; then
        printf '%s' "$id"
        return
    fi
    msgunfmt --no-wrap "$locales/$lang/LC_MESSAGES/gnome-shell.mo" |
        awk -v id="msgid \"$id\"" '$0 == id { getline; sub(/^msgstr "/, ""); sub(/"$/, ""); print; exit }'
}

# The tool ships no Serbian in Latin letters: its Cyrillic names written in Latin, as Serbian
# does letter for letter.
latin() {
    sed -e 's/Љ/Lj/g; s/Њ/Nj/g; s/Џ/Dž/g; s/љ/lj/g; s/њ/nj/g; s/џ/dž/g' \
        -e 'y/АБВГДЂЕЖЗИЈКЛМНОПРСТЋУФХЦЧШабвгдђежзијклмнопрстћуфхцчш/ABVGDĐEŽZIJKLMNOPRSTĆUFHCČŠabvgdđežzijklmnoprstćufhcčš/'
}

# The start of a file name: the text before its first placeholder.
start() {
    sed -e 's/%[a-z].*//'
}

row() {
    local code=$1 lang=$2 filter=${3:-cat}
    printf '    {u"%s", u"%s", u"%s", u"%s", u"%s"},\n' "$code" \
        "$(translated "$lang" 'Screenshots' | $filter)" \
        "$(translated "$lang" 'Screencasts' | $filter)" \
        "$(translated "$lang" 'Screenshot from %s' | start | $filter)" \
        "$(translated "$lang" 'Screencast from %d %t.webm' | start | $filter)"
}

{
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
} >"$output"
