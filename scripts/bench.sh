#!/bin/sh
# Measures every performance figure of zelk beside its peers in one run and prints one
# table (bench/bench.py says what each figure is). Run by hand; CI only builds the
# micro-benchmarks.
#
# It installs, with apt-get and after naming them, what is missing: the packages for building
# and testing (scripts/deps.sh, which also fetches the tests' own vsftpd) and the peer clients
# it compares with: ncftp (ncftpls), curl, tnftp, lftp and mc (Midnight Commander). It builds
# an optimised tree with the micro-benchmarks in build-bench/. vsftpd needs root.
#
#   scripts/bench.sh [bench.py options]     e.g. --rounds 15, --only listing,bytes, --list
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

# Asking what the bench does installs and builds nothing.
for arg in "$@"; do
    case $arg in
    -h | --help | --list) exec /usr/bin/python3 "$top/bench/bench.py" "$@" ;;
    esac
done

scripts/deps.sh bench

build=${ZELK_BENCH_BUILD_DIR:-$top/build-bench}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BENCH=ON -DZELK_TESTS=ON >/dev/null
ninja -C "$build" -j"${ZELK_BENCH_JOBS:-8}" zelk zelk-opt keyprobe dialog_demo micro_bench >/dev/null

exec /usr/bin/python3 "$top/bench/bench.py" --build "$build" "$@"
