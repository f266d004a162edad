#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (default 60 s each; FUZZ_SECONDS overrides), starting from the small seeds under
# tests/fuzz/seeds/ (real replies, listing lines, ini files, measured key bytes). Not part of CI.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DZELK_FUZZ=ON -DZELK_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$top/build-fuzz" -j8
status=0
for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus="$top/.fuzz/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/seeds/$name"
    echo "== $name ($seconds s)"
    if [ -d "$seeds" ]; then set -- "$corpus" "$seeds"; else set -- "$corpus"; fi
    "$top/build-fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 "$@" || status=1
done
exit $status
