#!/bin/sh
# Installs what building and testing zelk needs, when it is missing (Debian; run as root,
# or with sudo available). Also sets up the system account the vsftpd end-to-end tests
# log in with.
set -eu

pkgs="cmake ninja-build g++ make libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev
tmux python3 python3-pyftpdlib vsftpd clang libclang-rt-14-dev"
# A real xterm on a virtual X server, keys pressed through XTEST: the terminal tests.
pkgs="$pkgs xvfb xterm xdotool"

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
        [ -z "$missing" ] || { echo "missing packages:$missing (run this script as root)"; exit 1; }
    fi
fi

if [ -n "$missing" ]; then
    echo "installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# The vsftpd tests log in as a local account through a PAM service of their own, so the
# system's ftp configuration stays untouched. Only when we are root: the tests skip
# vsftpd otherwise.
if [ "$(id -u)" -eq 0 ]; then
    if ! id zelkftp >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin zelkftp
        echo "zelkftp:zelk-test-pw" | chpasswd
    fi
    if [ ! -f /etc/pam.d/zelk-vsftpd ]; then
        printf 'auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_permit.so\n' \
            > /etc/pam.d/zelk-vsftpd
    fi
fi
