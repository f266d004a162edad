/*
 * Runs the remote directory reader, directory changes and transfer type switching against a
 * scripted FTP server, then logs in and lists on real servers started through a Python harness. A
 * scripted test prepares a dialogue or a tree of listings, logs in, calls the client and looks at
 * the shared state it leaves: the current directory slot, the connection flag, the server type,
 * the screen. Where the commands sent matter, they are read from the server's record after the
 * control connection is dropped and the server has finished.
 */
#include "client/remotedir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/login.h"
#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"
#include "support.h"

namespace {

using ftptest::ClientTest;
using ftptest::Dialogue;
using ftptest::Peer;
using ftptest::Server;

// The "total" line is not an entry, so a reader of this listing must count 3.
const char* const root_listing = "total 3\r\n"
                                 "drwxr-xr-x   2 user     group         512 Jan  5 12:30 pub\r\n"
                                 "-rw-r--r--   1 user     group        1024 Mar  3  1995 a.txt\r\n"
                                 "-rw-r--r--   1 user     group        2048 Mar  3  1995 b.txt\r\n";
const char* const pub_listing =
    "drwxr-xr-x   2 user     group         512 Jan  5 12:30 ..\r\n"
    "-rw-r--r--   1 user     group          10 Mar  3  1995 inner.txt\r\n";

// The server's small tree.
struct Tree : ftptest::Tree {
    Tree() : ftptest::Tree({{"/", root_listing}, {"/pub", pub_listing}}) {}
};

int count_of(const std::vector<std::string>& v, const char* verb) {
    return static_cast<int>(std::count(v.begin(), v.end(), verb));
}

TEST_F(ClientTest, PwdPathFromTheReply) {
    struct Case {
        const char* reply;
        const char* path; // null: not in quotes, logged off
    } cases[] = {
        {"257 \"/pub\" is current directory.", "/pub"},
        {"257 '/a b' is here", "/a b"},
        {"257 \"/it's\" is here", "/it's"}, // a double quote wins over a single one
        {"257 \"\" is nowhere", ""},
        {"257 no quotes at all", nullptr},
        {"257 \"/unterminated", nullptr},
        {"550 PWD not allowed", nullptr},
    };
    for (const Case& c : cases) {
        // gtest calls SetUp once per test, so the loop calls it again to begin each case from the
        // fixture's starting state.
        SetUp();
        Dialogue d;
        d.replies["PWD"] = c.reply;
        d.data = root_listing;
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server), 2);
        int r = ReadRemoteDirectory(read_fresh);
        if (c.path == nullptr) {
            EXPECT_EQ(r, ftp_failed) << c.reply;
            EXPECT_EQ(Connected.load(), 0) << c.reply;
        } else {
            // An empty pair of quotes still counts as a path: the result is the empty string, not
            // a failure.
            ASSERT_EQ(r, 0) << c.reply;
            ASSERT_NE(current_remote(), nullptr);
            EXPECT_STREQ(current_remote()->path, c.path);
            EXPECT_EQ(current_remote()->count, 3) << c.reply;
        }
        drop_control_connection();
    }
}

TEST_F(ClientTest, ChangingBackShowsTheCachedCopyAndRefreshFetchesAnew) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    ASSERT_EQ(login(server), 2);
    ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
    // A directory keeps its slot in the cache, so coming back to the root must give this same
    // index again.
    const int root_slot = current_remote_dir;
    // The cursor tells a cached copy from a fresh one: it is still 2 after the trip to pub and
    // back, and 0 once the listing has been read anew.
    current_remote()->cursor = 2;

    EXPECT_EQ(ChangeRemoteDirectory("pub"), 0);
    ASSERT_NE(current_remote(), nullptr);
    EXPECT_STREQ(current_remote()->path, "/pub");
    EXPECT_EQ(current_remote()->count, 2); // ".." is listed below the root

    // A name that is not there: the server stays, the same directory shows, from the cache.
    EXPECT_EQ(ChangeRemoteDirectory("nowhere"), 0);
    EXPECT_STREQ(current_remote()->path, "/pub");

    EXPECT_EQ(ChangeRemoteDirectory(".."), 0);
    EXPECT_EQ(current_remote_dir, root_slot);
    EXPECT_EQ(current_remote()->cursor, 2);

    // Refresh: the listing again, into the same slot.
    tree.listings["/"] = std::string(root_listing) +
                         "-rw-r--r--   1 user     group           1 Mar  3  1995 c.txt\r\n";
    // A refresh must reuse the root's slot; if it took a new one, this count would grow with each
    // refresh.
    const int slots = remote_dir_count;
    EXPECT_EQ(ReadRemoteDirectory(read_fresh), 0);
    EXPECT_EQ(current_remote_dir, root_slot);
    EXPECT_EQ(remote_dir_count, slots);
    EXPECT_EQ(current_remote()->count, 4);
    EXPECT_EQ(current_remote()->cursor, 0);

    drop_control_connection();
    server.finish();
    std::vector<std::string> v = verbs(server);
    EXPECT_EQ(count_of(v, "LIST"), 3) << "root, pub, refresh of root";
    // "pub", "nowhere" and ".." each send a CWD, even the refused one and the one shown from the
    // cache. What the cache saves is the LIST.
    EXPECT_EQ(count_of(v, "CWD"), 3);
}

TEST_F(ClientTest, ListingCommandByServerType) {
    // The flags matter for type 1 alone: there use_flags turns LIST into NLST followed by
    // options.ls_flags, while types 2 and 3 send a plain LIST with the same setting.
    struct Case {
        int32_t type;
        int32_t use_flags;
        const char* command;
    } cases[] = {
        {1, 0, "LIST"}, {1, 1, "NLST -lA"}, {2, 1, "LIST"}, {3, 1, "LIST"}, {4, 0, "LIST"},
    };
    for (const Case& c : cases) {
        SetUp();
        Tree tree;
        // Type 2 is given a listing in its own column layout. It has two entries instead of three,
        // hence the two expected counts below.
        tree.listings["/"] = c.type == 2
                                 ? "       345           A          12-24-95   13:11  README\r\n"
                                   "         0          DIR         12-24-95   13:11  SUBDIR\r\n"
                                 : root_listing;
        Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
        ASSERT_EQ(login(server), 2);
        // Replaces the type that the login worked out from the server, so it has to come after the
        // login.
        server_type = c.type;
        options.use_flags = c.use_flags;
        std::snprintf(options.ls_flags, sizeof options.ls_flags, "-lA");
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0) << c.command;
        EXPECT_EQ(current_remote()->count, c.type == 2 ? 2 : 3) << c.command;
        drop_control_connection();
        server.finish();
        std::vector<std::string> lines = server.lines();
        // The whole line is compared, so a LIST sent with flags behind it would not pass for a
        // plain LIST.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.command), lines.end()) << c.command;
    }
}

// The reader shows which parser is at work while it parses; the popup stays until the
// caller redraws.
TEST_F(ClientTest, TheParsePopupNamesTheListingStyle) {
    // The last row shows that the server type alone does not settle the parser: a Windows NT
    // server that sends a Unix listing gets the UNIX popup.
    struct Case {
        int32_t type;
        const char* listing;
        const char* popup;
    } cases[] = {
        {server_unix, root_listing, "   Parsing UNIX-type directory listing...   "},
        {server_os2, "       345           A          12-24-95   13:11  README\r\n",
         "   Parsing IBM OS/2 FTPD directory listing...   "},
        {server_windows_nt, root_listing, "   Parsing UNIX-type directory listing...   "},
    };
    for (const Case& c : cases) {
        SetUp();
        Dialogue d;
        d.data = c.listing;
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server), 2);
        server_type = c.type;
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0) << c.popup;
        EXPECT_TRUE(unit::screen_shows(c.popup)) << screen();
        drop_control_connection();
    }
}

TEST_F(ClientTest, UnknownServerTypeLogsOff) {
    Dialogue d;
    // The login succeeds with this SYST answer but leaves server_type at 0; it is the directory
    // reader that reports the problem.
    d.replies["SYST"] = "215 VMS";
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server), 2);
    ASSERT_EQ(server_type, 0);
    // No key is scripted, so the message box ends in NoMoreKeys and stays on the screen, where its
    // text can be checked. The second call has an Enter to close the box and so runs on to the
    // logoff.
    EXPECT_THROW(ReadRemoteDirectory(read_fresh), platform::NoMoreKeys);
    std::string s = screen();
    EXPECT_NE(s.find("Unknown operating system on server:"), std::string::npos) << s;
    EXPECT_NE(s.find("'215 VMS',"), std::string::npos) << s;
    platform::push_keys({ftptest::key_enter});
    EXPECT_EQ(ReadRemoteDirectory(read_fresh), ftp_failed);
    EXPECT_EQ(Connected.load(), 0);
    server.finish();
    // Neither of the two calls got as far as asking for a listing.
    EXPECT_EQ(count_of(verbs(server), "LIST"), 0);
}

TEST_F(ClientTest, ListingsTravelInBinaryAndTheWantedTypeStays) {
    Dialogue d;
    d.data = root_listing;
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server), 2);
    transfer_type_wanted = 2;
    transfer_type_current = 2;
    ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
    EXPECT_EQ(transfer_type_current, 1);
    EXPECT_EQ(transfer_type_wanted, 2);
    // SetTransferMode sends the type held in transfer_type_current, so the wanted type is copied
    // there first; the reader has left it at 1.
    transfer_type_current = transfer_type_wanted;
    EXPECT_EQ(SetTransferMode(), 0);
    drop_control_connection();
    server.finish();
    std::vector<std::string> lines = server.lines();
    // Stepping back two places from LIST stays inside the vector, since the login's commands come
    // before it.
    auto list = std::find(lines.begin(), lines.end(), "LIST");
    ASSERT_NE(list, lines.end());
    // The TYPE I of the login, another before the listing's PASV, then TYPE A.
    EXPECT_EQ(*(list - 2), "TYPE I");
    EXPECT_EQ(*(list - 1), "PASV");
    EXPECT_EQ(lines.back(), "TYPE A");
}

TEST_F(ClientTest, RefusedTypeIsShownAndReturns1) {
    Dialogue refusing;
    refusing.handlers["TYPE"] = [](Peer& p, const std::string& line) {
        p.reply(line == "TYPE A" ? "504 Type A not implemented" : "200 Type set");
    };
    Server second([&](Peer& p) { ftptest::serve(p, refusing); });
    ASSERT_EQ(login(second), 2);
    transfer_type_current = 2;
    EXPECT_THROW(SetTransferMode(), platform::NoMoreKeys);
    EXPECT_NE(screen().find("504 Type A not implemented"), std::string::npos) << screen();
    platform::push_keys({ftptest::key_enter});
    EXPECT_EQ(SetTransferMode(), 1);
    // A refused type does not end the session, unlike a PWD reply without a path.
    EXPECT_EQ(Connected.load(), 1);
}

TEST_F(ClientTest, ChangeRemoteDirectoryRefusesLineEndsAndRestoresTheView) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    ASSERT_EQ(login(server), 2);
    // With this option on, the display mode after a call must be the one from before it, whether
    // the name was refused or accepted.
    options.auto_switch_to_control = 1;
    display_mode = mode_remote;
    // A CR LF inside the name would end the CWD line early, and the server would take the rest as
    // a command of its own, here a DELE.
    EXPECT_EQ(ChangeRemoteDirectory("pub\r\nDELE a.txt"), ftp_failed);
    EXPECT_EQ(display_mode.load(), mode_remote);
    EXPECT_EQ(ChangeRemoteDirectory("pub"), 0);
    EXPECT_EQ(display_mode.load(), mode_remote);
    drop_control_connection();
    server.finish();
    std::vector<std::string> v = verbs(server);
    EXPECT_EQ(count_of(v, "DELE"), 0);
    // The single CWD belongs to the plain "pub": the refused name was turned down before anything
    // was sent.
    EXPECT_EQ(count_of(v, "CWD"), 1);
}

TEST_F(ClientTest, ServerGoingAwayDuringAListing) {
    for (bool passive : {true, false}) {
        SetUp();
        Dialogue d;
        d.handlers["LIST"] = [](Peer& p, const std::string&) {
            p.reply("150 Here it comes");
            // In passive mode the server accepts the client's data connection; in active mode it
            // opens one to the client.
            if (p.passive() ? p.accept_data() : p.connect_data()) p.send_data(root_listing);
            p.close(); // no final reply, the data connection still open
        };
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server, passive), 2);
        // The listing's text was sent in full, but without a final reply the read still fails, and
        // the lost control connection ends the session.
        EXPECT_EQ(ReadRemoteDirectory(read_fresh), ftp_failed);
        EXPECT_EQ(Connected.load(), 0);
        EXPECT_FALSE(control_connection_open());
        EXPECT_TRUE(history_has("[-]Connection closed by the server"));
    }
}

// --- Against the real servers of the end-to-end harness, when they can be started.

class RealServer : public ClientTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void TearDown() override {
        // This must come before pclose, which waits for the child to exit. The child sits in a
        // read of its standard input until the pipe is closed, so the other order would wait
        // forever.
        stop();
        if (child != nullptr) pclose(child); // the harness stops its server as it ends
        ClientTest::TearDown();
    }
    // Starts the server through the harness; its port, or 0 with the harness's reason in
    // *why when it cannot be started here.
    int start(const char* kind, std::string* why) {
        // The script prints one line: the port, or 0 and the reason, with line breaks turned into
        // blanks because start() reads a single line. The flush is needed since standard output is
        // a pipe: without it the port would stay in Python's buffer while the script waits in
        // stdin.read(), and fgets would wait with it.
        std::string script = std::string("import sys; sys.path.insert(0, '") + ZELK_SOURCE_DIR +
                             "/tests/e2e'); import harness\n"
                             "try:\n"
                             "    srv = dict(harness.ftp_servers())[sys.argv[1]]()\n"
                             "except Exception as e:\n"
                             "    print(0, str(e).replace('\\n', ' '), flush=True)\n"
                             "    sys.exit(0)\n"
                             "print(srv.port, flush=True)\n"
                             "sys.stdin.read()\n";
        script_path = tmp / "realserver.py";
        FILE* f = std::fopen(script_path.c_str(), "w");
        if (f == nullptr) return 0;
        std::fputs(script.c_str(), f);
        std::fclose(f);
        // The script's standard input is a pipe whose write end only we hold: it keeps the
        // harness (and its server) alive until stop() closes it.
        int fds[2];
        if (pipe(fds) != 0) return 0;
        // Keeps the write end out of the child. If the child held a copy, its read of standard
        // input would not end when stop() closes ours.
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        // exec puts Python in the place of the shell, so the process that pclose waits for is the
        // harness itself. With fds[0] equal to 5 the command ends in " <&5", which makes the read
        // end its standard input.
        std::string cmd =
            "exec /usr/bin/python3 " + script_path + " " + kind + " <&" + std::to_string(fds[0]);
        child = popen(cmd.c_str(), "r");
        ::close(fds[0]);
        // From here stop() is responsible for closing the write end.
        keep_open = fds[1];
        char line[1024];
        // fgets waits until the harness has its server up or has failed; a null result means that
        // its output ended without a line.
        if (child == nullptr || std::fgets(line, sizeof line, child) == nullptr) {
            *why = "the harness printed nothing";
            return 0;
        }
        const int port = std::atoi(line);
        // The line reads "0 reason", so the first two characters are dropped. The min keeps the
        // start within a shorter line, where substr would otherwise throw.
        if (port == 0) *why = std::string(line).substr(std::min<size_t>(2, std::strlen(line)));
        return port;
    }
    // The reset to -1 makes a second call harmless; the descriptor number may by then belong to
    // something else.
    void stop() {
        if (keep_open >= 0) ::close(keep_open);
        keep_open = -1;
    }
    unit::TempDir tmp{"zelk-realserver"};
    std::string script_path;
    FILE* child = nullptr;
    int keep_open = -1;
};

TEST_P(RealServer, AnonymousLoginAndRootListingInBothModes) {
    // A server that cannot start fails the case: it never silently drops out.
    std::string why;
    int port = start(GetParam(), &why);
    ASSERT_NE(port, 0) << GetParam() << " could not be started: " << why;
    // Both modes use the same running server, so the Logoff at the end of the first pass must
    // leave the client fit to log in again.
    for (int passive : {1, 0}) {
        options.use_pasv_mode = passive;
        ASSERT_EQ(LoginAnonymous("127.0.0.1", "", port), 2) << GetParam();
        EXPECT_EQ(server_type, 1);
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0) << GetParam() << " passive " << passive;
        remote_dir* dir = current_remote();
        ASSERT_NE(dir, nullptr);
        EXPECT_STREQ(dir->path, "/");
        std::vector<std::string> names;
        // The names are searched rather than compared as a list, which leaves the server free in
        // its order and in further entries.
        for (int i = 0; i < dir->count; ++i) names.push_back(dir->entries[i].name);
        EXPECT_NE(std::find(names.begin(), names.end(), "readme.txt"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "dir one"), names.end());
        EXPECT_EQ(ChangeRemoteDirectory("dir one"), 0);
        EXPECT_STREQ(current_remote()->path, "/dir one");
        EXPECT_EQ(Logoff(), 2);
    }
}

// Each value is the key that the Python script looks up in harness.ftp_servers().
INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::Values("pyftpdlib", "vsftpd"));

} // namespace
