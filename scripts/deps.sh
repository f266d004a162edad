#!/bin/sh
# Installs the Debian packages that are missing for one purpose, after saying which:
#   scripts/deps.sh          building and testing (compilers, CMake, ninja, gettext for the
#                            catalogues, ncurses, GoogleTest,
#                            Google Benchmark, tmux, python3 with pyftpdlib, clang for the
#                            sanitizer runtimes, clang-format); then fetches the tests' own vsftpd into
#                            .cache/vsftpd/ (scripts/vsftpd.sh; nothing is installed for it)
#   scripts/deps.sh demo     only what scripts/demo.sh needs
#   scripts/deps.sh bench    what building and testing need, and the peer clients that
#                            scripts/bench.sh compares zelk with: ncftp, curl, tnftp, lftp, mc
# It installs packages with apt-get, so it needs root (or sudo) only when something is
# missing. It creates no account and changes no configuration.
set -eu
cd "$(dirname "$0")/.."

test_pkgs="cmake ninja-build g++ make gettext libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev
tmux python3 python3-pyftpdlib clang clang-format libclang-rt-14-dev
xvfb xterm xdotool"
case "${1:-test}" in
demo) pkgs="g++ cmake ninja-build libncurses-dev python3-pyftpdlib" ;; # the English edition needs no gettext
test) pkgs=$test_pkgs ;;
bench) pkgs="$test_pkgs ncftp curl tnftp lftp mc" ;;
*)
    echo "usage: scripts/deps.sh [test|demo|bench]" >&2
    exit 2
    ;;
esac

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $p"
done

if [ -n "$missing" ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            SUDO="sudo"
        else
            echo "deps.sh: missing packages:$missing; install them as root (apt-get install$missing)" >&2
            exit 1
        fi
    fi
    echo "deps.sh: installing with apt-get:$missing"
    log=$(mktemp "${TMPDIR:-/tmp}/zelk-deps.XXXXXX")
    if ! { $SUDO apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing; } \
        >"$log" 2>&1; then
        echo "deps.sh: apt-get could not install$missing ($(tail -n 1 "$log")); install them" \
            "from a reachable package registry and run again (apt's output: $log)" >&2
        exit 1
    fi
    rm -f "$log"
fi

if [ "${1:-test}" != demo ]; then
    scripts/vsftpd.sh >/dev/null
fi
