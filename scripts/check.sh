#!/bin/sh
# The checks that need no build: every C++ source as clang-format (the repo's .clang-format)
# writes it, the layering of the folders: platform <- toolkit <- config <- client, so no
# file includes a header of a folder above its own, and the catalogues of the language
# editions (scripts/catalogues.sh check), and a seed corpus for every fuzz target. Exits 1
# naming what fails.
set -eu
cd "$(dirname "$0")/.."

status=0

sources=$(find platform toolkit config client tests bench po \( -name '*.cpp' -o -name '*.h' \) \
    -type f | sort)

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check: clang-format is missing (scripts/deps.sh installs it)"
    exit 1
fi
# shellcheck disable=SC2086 # one argument per file; the names hold no blanks
if ! clang-format --dry-run -Werror $sources; then
    echo "check: the files above are not formatted (clang-format -i <file>)"
    status=1
fi

# "file:line:#include "folder/..." rows of the four library folders, judged by the rank
# of the including folder against the included one.
upward=$(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' \
    platform/* toolkit/* config/* client/* |
    awk -F: '
        BEGIN { rank["platform"] = 0; rank["toolkit"] = 1; rank["config"] = 2; rank["client"] = 3 }
        {
            split($1, from, "/")
            text = $0
            sub(/^[^"]*"/, "", text)
            split(text, to, "/")
            if ((to[1] in rank) && rank[to[1]] > rank[from[1]]) print $1 ":" $2 ": includes " to[1] "/"
        }')
if [ -n "$upward" ]; then
    echo "$upward"
    echo "check: includes from a lower folder to a higher one (platform <- toolkit <- config <- client)"
    status=1
fi

# Every fuzz target starts from seeds of its own (scripts/fuzz.sh looks for them there).
for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    if [ -z "$(ls -A "tests/fuzz/seeds/$name" 2>/dev/null)" ]; then
        echo "check: $src has no seeds in tests/fuzz/seeds/$name/"
        status=1
    fi
done

# Every text of the sources translated in every catalogue.
if ! scripts/catalogues.sh check; then
    status=1
fi

[ "$status" -eq 0 ] && echo "check: format, layering and catalogues clean"
exit "$status"
