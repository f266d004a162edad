#!/bin/sh
# Installs what is missing, checks format, layering and the catalogues (scripts/check.sh),
# builds zelk, and runs every test: the whole suite on a -Werror build of the English
# edition, the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, then the Russian, Spanish and Traditional Chinese editions with their own
# tests (label edition) and the unit tests that hold in every edition (label any_edition):
# the rest of the suite checks English texts, and the code paths are the same.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

scripts/deps.sh
scripts/check.sh

jobs=$(nproc 2>/dev/null || echo 4)

build() { # dir, ninja targets ("" for all), extra cmake options...
    dir=$1 targets=$2; shift 2
    cmake -S "$top" -B "$top/$dir" -G Ninja -DZELK_WERROR=ON "$@" >/dev/null
    ninja -C "$top/$dir" $targets
}

# The micro-benchmarks are built (not run) so that they keep compiling.
build build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_BENCH=ON
build build-asan "" -DCMAKE_BUILD_TYPE=Debug -DZELK_ASAN=ON
build build-tsan "" -DCMAKE_BUILD_TYPE=Debug -DZELK_TSAN=ON
# The other editions run only their own tests and those that hold in every edition, so
# only what those need is built there, and without debugging information (the same code,
# a quarter less compile time).
for edition in ru es zh_TW; do
    build "build-$edition" edition_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DZELK_EDITION=$edition
done

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

(cd build-asan && ctest --output-on-failure -j "$jobs" -L unit)
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L unit)
(cd build && ctest --output-on-failure -j "$jobs")
for edition in ru es zh_TW; do
    (cd "build-$edition" && ctest --output-on-failure -j "$jobs" -L 'edition|any_edition')
done
