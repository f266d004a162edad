#!/bin/sh
# Builds zelk and runs it in a fresh temporary directory with a zelk.ini made from the
# sample (its anonymous password filled in).
#
# Without arguments it first starts a small FTP server of its own on 127.0.0.1 (pyftpdlib
# under the system python3, anonymous and read-only, over a temporary tree of demo files)
# and logs zelk in to it anonymously. With arguments (a site address and perhaps a
# user id, as zelk takes them) it starts no server and hands them to zelk unchanged.
#
# It first installs what it needs and is missing (scripts/deps.sh demo: compiler, CMake,
# ninja, ncurses, pyftpdlib), saying so before it does; with those present it needs no root.
# It builds only the two programs, into build-demo/ (without the tests); ZELK_BUILD_DIR
# names another build directory. F10 and then Y leave the client; the server is stopped
# and the temporary files are removed.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

scripts/deps.sh demo

build=${ZELK_BUILD_DIR:-$top/build-demo}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_TESTS=OFF >/dev/null
fi
ninja -C "$build" zelk zelk-opt

demo=$(mktemp -d "${TMPDIR:-/tmp}/zelk-demo.XXXXXX")
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir "$demo/client"
cp "$build/zelk" "$build/zelk-opt" "$demo/client/"
sed '/^anonymous-password/s/fill-in-own-contact/demo-user@localhost/' "$top/zelk.ini" > "$demo/client/zelk.ini"
chmod 600 "$demo/client/zelk.ini"

if [ "$#" -eq 0 ]; then
    # The tree the server offers.
    site="$demo/site"
    mkdir -p "$site/pub/docs" "$site/pub/images" "$site/incoming"
    printf 'Welcome to the zelk demo server.\nEverything here is read-only.\n' > "$site/README"
    printf 'zelk keys: Tab local panel, Space control connection, Ctrl-PgUp up, F1 help, F10 exit.\n' \
        > "$site/pub/docs/keys.txt"
    printf 'A short text file.\n' > "$site/pub/docs/notes.txt"
    head -c 20000 /dev/zero | tr '\0' 'z' > "$site/pub/images/stripes.raw"
    head -c 150000 /dev/zero > "$site/pub/zeros.bin"

    cat > "$demo/server.py" <<'EOF'
import os
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, portfile = sys.argv[1:3]
auth = DummyAuthorizer()
auth.add_anonymous(root, perm="elr")  # list and read only


class Handler(FTPHandler):
    authorizer = auth
    banner = "zelk demo server ready."

    def pre_process_command(self, line, cmd, arg):
        # zelk lists with "NLST -lLa" by default, as servers that run ls understand it;
        # pyftpdlib would take the flags for a path.
        if cmd in ("LIST", "NLST") and arg.startswith("-"):
            flags, _, arg = arg.partition(" ")
            if cmd == "NLST" and "l" in flags:
                cmd = "LIST"
            line = (cmd + " " + arg).strip()
        return super().pre_process_command(line, cmd, arg)


server = FTPServer(("127.0.0.1", 0), Handler)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
EOF
    /usr/bin/python3 "$demo/server.py" "$site" "$demo/port" >"$demo/server.log" 2>&1 &
    server_pid=$!
    tries=0
    while [ ! -s "$demo/port" ]; do
        if ! kill -0 "$server_pid" 2>/dev/null || [ "$tries" -ge 100 ]; then
            echo "demo.sh: the demo FTP server did not start:" >&2
            cat "$demo/server.log" >&2
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    set -- "127.0.0.1:$(cat "$demo/port")"
fi

cd "$demo/client"
status=0
# The demo's own zelk.ini beside the program, not the user's in ~/.config/zelk.
XDG_CONFIG_HOME="$demo/config" "$demo/client/zelk" "$@" || status=$?
exit $status
