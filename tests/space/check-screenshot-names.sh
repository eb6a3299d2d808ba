#!/usr/bin/env bash
# scripts/screenshot-names.sh against catalogues made here with msgfmt: whole catalogues give a
# table; a missing catalogue, a name left untranslated or one that lost its placeholder stop it
# with an error and leave the table in place untouched.
#   check-screenshot-names.sh <source folder>
set -euo pipefail

script=$1/scripts/screenshot-names.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Catalogues for every language the script reads, in $work/<set>/<lang>/LC_MESSAGES; a second
# argument replaces the German translation of "Screenshot from %s".
catalogues() {
    local set=$1 lang shot
    for lang in fr de es it pt pt_BR ru sr; do
        shot="Shot $lang %s"
        if [[ $lang == de && $# -ge 2 ]]; then
            shot=$2
        fi
        mkdir -p "$work/$set/$lang/LC_MESSAGES"
        msgfmt -o "$work/$set/$lang/LC_MESSAGES/gnome-shell.mo" - <<EOF
msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Screenshots"
msgstr "Shots $lang"

msgid "Screencasts"
msgstr "Casts $lang"

msgid "Screenshot from %s"
msgstr "$shot"

msgid "Screencast from %d %t.webm"
msgstr "Cast $lang %d, %t.webm"
EOF
    done
}

# Runs the script on the catalogues of `set` over a table that holds "previous"; `expect` is
# "written" or "refused".
check() {
    local name=$1 set=$2 expect=$3 status=0
    printf 'previous\n' >"$work/table.cpp"
    LOCALES=$work/$set bash "$script" "$work/table.cpp" >"$work/out" 2>&1 || status=$?
    local table
    table=$(cat "$work/table.cpp")
    if [[ $expect == written ]]; then
        if [[ $status -ne 0 ]] || ! grep -qF '{u"de", u"Shots de", u"Casts de", u"Shot de %s", u"Cast de %d, %t"},' \
            "$work/table.cpp"; then
            echo "FAIL $name: status $status, table:"
            head -n 20 "$work/table.cpp" "$work/out"
            failures=$((failures + 1))
        fi
    elif [[ $status -eq 0 || $table != previous || ! -s $work/out ]]; then
        echo "FAIL $name: status $status, message '$(head -n 3 "$work/out")', table: $(head -n 12 <<<"$table")"
        failures=$((failures + 1))
    fi
    if ls "$work"/table.cpp.* >/dev/null 2>&1; then
        echo "FAIL $name: a working file is left beside the table"
        failures=$((failures + 1))
    fi
    rm -f "$work"/table.cpp.*
}

catalogues whole
check "whole catalogues" whole written

mkdir -p "$work/none"
check "no catalogue at all" none refused

catalogues partial
rm "$work/partial/ru/LC_MESSAGES/gnome-shell.mo"
check "one catalogue missing" partial refused

catalogues untranslated ""
check "a name left untranslated" untranslated refused

catalogues placeholderless "Bildschirmfoto"
check "a name without its date" placeholderless refused

[[ $failures -eq 0 ]] && echo "screenshot-names.sh: every case passed"
exit $((failures > 0))
