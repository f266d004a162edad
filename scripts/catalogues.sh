#!/bin/sh
# The message catalogues of the language editions (po/ru.po, po/es.po, po/zh_TW.po):
#   scripts/catalogues.sh update   extracts every _("...") text of the sources into po/zelk.pot
#                                  and merges it into each catalogue (new texts untranslated)
#   scripts/catalogues.sh check    fails, naming them, when a text of the sources is missing,
#                                  untranslated or fuzzy in any catalogue, or a catalogue does
#                                  not pass msgfmt --check (scripts/check.sh runs this)
set -eu
cd "$(dirname "$0")/.."

editions="ru es zh_TW"

for tool in xgettext msgmerge msgcmp msgfmt; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "catalogues: $tool is missing (scripts/deps.sh installs gettext)"
        exit 1
    fi
done

# Every text the programs show, from the four library folders and the programs' mains.
# xgettext's warnings (texts with "\r", meant for the teletype) are shown only when it fails.
extract() { # output .pot
    if ! log=$(find platform toolkit config client \( -name '*.cpp' -o -name '*.h' \) -type f |
        LC_ALL=C sort | xargs xgettext --language=C++ --keyword=_ --from-code=UTF-8 \
        --add-comments=TRANSLATORS: --no-wrap --package-name=zelk --msgid-bugs-address=none \
        -o "$1" 2>&1); then
        echo "$log"
        echo "catalogues: xgettext failed"
        exit 1
    fi
}

case "${1:-check}" in
update)
    extract po/zelk.pot
    for e in $editions; do
        msgmerge --quiet --update --backup=none --no-wrap --no-fuzzy-matching po/$e.po po/zelk.pot 2>/dev/null
    done
    echo "catalogues: po/zelk.pot and $editions merged; translate what is new, then run check"
    ;;
check)
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-po.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    extract "$tmp/zelk.pot"
    status=0
    for e in $editions; do
        if ! msgfmt --check -o "$tmp/$e.mo" po/$e.po; then
            echo "catalogues: po/$e.po does not pass msgfmt --check"
            status=1
        fi
        # msgcmp counts an untranslated or fuzzy entry as missing.
        if ! msgcmp --no-fuzzy-matching po/$e.po "$tmp/zelk.pot" 2>"$tmp/$e.cmp"; then
            sed 's/^/  /' "$tmp/$e.cmp" | head -40
            echo "catalogues: po/$e.po lacks texts of the sources (scripts/catalogues.sh update, then translate)"
            status=1
        fi
    done
    [ "$status" -eq 0 ] && echo "catalogues: every text translated in $editions"
    exit "$status"
    ;;
*)
    echo "usage: scripts/catalogues.sh [update|check]" >&2
    exit 2
    ;;
esac
