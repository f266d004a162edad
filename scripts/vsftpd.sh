#!/bin/sh
# Prints the path of the vsftpd binary the tests run. The first time, it fetches Debian's
# vsftpd and libwrap0 packages with `apt-get download` (no installation, no root needed) and
# unpacks them with `dpkg-deb -x` into .cache/vsftpd/ of the source tree. Nothing outside
# that directory is created or changed: the tests run the binary from there, with
# LD_LIBRARY_PATH pointing at the unpacked library, and a configuration of their own.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cache=$top/.cache/vsftpd
bin=$cache/root/usr/sbin/vsftpd

if [ -x "$bin" ]; then
    echo "$bin"
    exit 0
fi

mkdir -p "$cache"
# Tests that start at the same moment fetch once.
exec 9>"$cache/.lock"
flock 9
if [ ! -x "$bin" ]; then
    for tool in apt-get dpkg-deb; do
        command -v "$tool" >/dev/null 2>&1 || {
            echo "vsftpd.sh: $tool is missing: the tests fetch vsftpd as a Debian package" >&2
            exit 1
        }
    done
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # As root, apt hands the download to its sandbox user, who may not write here.
    if ! (cd "$work" && apt-get download -q -o APT::Sandbox::User="$(id -un)" vsftpd libwrap0 \
        >"$work/apt.log" 2>&1); then
        echo "vsftpd.sh: cannot fetch vsftpd ('apt-get download vsftpd libwrap0' failed:" \
            "$(tail -n 1 "$work/apt.log")); with the package registry reachable, run it again" >&2
        exit 1
    fi
    mkdir "$work/root"
    for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
    rm -rf "$cache/root"
    mv "$work/root" "$cache/root"
fi
echo "$bin"
