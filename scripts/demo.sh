#!/bin/sh
# Builds zelk and starts it in a fresh temporary directory with a zelk.ini made from the
# sample (its anonymous password filled in), so that the client's screen shows at once.
# Arguments go to zelk as they are: a host specification and a user id.
# F10 and then Y leave the client; the temporary directory is removed afterwards.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

scripts/deps.sh

if [ ! -f "$top/build/build.ninja" ]; then
    cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$top/build"

demo=$(mktemp -d "${TMPDIR:-/tmp}/zelk-demo.XXXXXX")
trap 'rm -rf "$demo"' EXIT
trap 'exit 1' INT TERM HUP

cp "$top/build/zelk" "$top/build/zelk-opt" "$demo/"
sed 's/fill-in-own-contact/demo-user@localhost/' "$top/zelk.ini" > "$demo/zelk.ini"
chmod 600 "$demo/zelk.ini"

cd "$demo"
status=0
"$demo/zelk" "$@" || status=$?
exit $status
