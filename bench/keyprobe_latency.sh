#!/bin/sh
# Key latency of keyprobe on a pseudo-terminal (see keyprobe_latency.py).
# Usage: bench/keyprobe_latency.sh [build directory] [rounds]
set -e
here=$(dirname "$0")
build=${1:-${ZELK_BUILD_DIR:-$here/../build}}
exec /usr/bin/python3 "$here/keyprobe_latency.py" "$build/keyprobe" "${2:-300}"
