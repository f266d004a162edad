#include "client/dataconn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/control.h"
#include "client/dir_cache.h"
#include "client/login.h"
#include "client/remotedir.h"
#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"
#include "support.h"

namespace {

using ftptest::ClientTest;
using ftptest::Dialogue;
using ftptest::Peer;
using ftptest::Server;

// A UNIX listing of count files, each line exactly line_length bytes with its CR LF.
std::string unix_listing(int count, int line_length = 64) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        char line[512];
        int n = std::snprintf(line, sizeof line,
                              "-rw-r--r--   1 user  group  %8d Jan  5 12:30 f%05d", i * 7, i);
        std::string l(line, static_cast<size_t>(n));
        l.resize(static_cast<size_t>(line_length - 2), 'x');
        out += l + "\r\n";
    }
    return out;
}

// A file in this test process's own directory, removed at its end.
std::string temp_path(const char* tag) {
    static unit::TempDir dir("zelk-dataconn");
    return dir / tag;
}

// A RETR into memory up to its preliminary reply, the data thread started (a connected
// control connection taken).
void start_retr(transfer_job* job, bool passive) {
    PasvMode = passive ? 1 : 0;
    job->handler = CopyToMemory;
    ASSERT_EQ(begin_data_connection(job, Receiver), 2);
    ASSERT_TRUE(set_command("RETR x"));
    ASSERT_EQ(start_data_command(job), 1);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// --- PASV replies: what is taken, what is refused, and that nothing ends the program.

struct PasvCase {
    const char* reply;
    int result;
    bool box; // the refused-PASV box shows (and the client logs off)
    const char* notice;
};

TEST_F(ClientTest, PasvReplies) {
    const PasvCase cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,7,138)", 2, false, nullptr},
        {"227 Entering Passive Mode (192,168,1,2,7,138)", ftp_failed, false,
         "[-]PASV reply names 192.168.1.2, which is not the server: refused"},
        {"227 Entering Passive Mode (127,0,0,1,7)", ftp_failed, true, nullptr},
        {"227 Entering Passive Mode (127,0,0,1,300,1)", ftp_failed, true, nullptr},
        {"227 Entering Passive Mode (256,0,0,1,1,1)", ftp_failed, true, nullptr},
        {"227 Entering Passive Mode (127,0,0,1,1,99999999999999999999999)", ftp_failed, true,
         nullptr},
        {"227 Entering Passive Mode", ftp_failed, true, nullptr},
        {"227", ftp_failed, true, nullptr},
        {"500 PASV not understood", ftp_failed, true, nullptr},
    };
    for (const PasvCase& c : cases) {
        SetUp();
        Dialogue d;
        d.replies["PASV"] = c.reply;
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server), 2);
        platform::push_keys({ftptest::key_enter});
        EXPECT_EQ(SendPasv(), c.result) << c.reply;
        EXPECT_EQ(platform::queued_keys(), c.box ? 0u : 1u) << c.reply;
        EXPECT_EQ(Connected.load(), c.box ? 0 : 1) << c.reply;
        if (c.notice != nullptr) {
            EXPECT_TRUE(history_has(c.notice)) << c.reply;
        }
        if (c.result == 2) {
            EXPECT_EQ(PasvAddress, ftptest::ip("127.0.0.1"));
            EXPECT_EQ(DataPort.load(), 1930);
        }
        drop_control_connection();
        server.finish();
        std::vector<std::string> v = verbs(server);
        EXPECT_EQ(v.back() == "QUIT", c.box) << c.reply;
    }
}

TEST_F(ClientTest, RefusedPasvBoxNamesTheFirewallWhenFirewalling) {
    Dialogue d;
    d.replies["PASV"] = "502 not here";
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server), 2);
    options.firewalling = 1;
    EXPECT_THROW(SendPasv(), platform::NoMoreKeys);
    EXPECT_NE(screen().find("This FTP server does not support PASV command and"), std::string::npos)
        << screen();
    EXPECT_NE(screen().find("hence cannot be accessed from behind the firewall"),
              std::string::npos);
}

// --- PORT and the data threads.

TEST_F(ClientTest, PortCarriesTheControlConnectionsOwnAddress) {
    Dialogue d;
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, false), 2);
    LocalAddress = ftptest::ip("10.9.8.7"); // what the host name said: not to be used
    transfer_job job;
    job.handler = CopyToMemory;
    ASSERT_EQ(begin_data_connection(&job, Receiver), 2);
    int port = DataPort.load();
    EXPECT_GT(port, 0);
    auto t0 = std::chrono::steady_clock::now();
    stop_data_thread(&job); // it waits in accept
    EXPECT_LT(seconds_since(t0), 2.0);
    drop_control_connection();
    server.finish();
    char expected[64];
    std::snprintf(expected, sizeof expected, "PORT 127,0,0,1,%d,%d", port >> 8, port & 255);
    std::vector<std::string> lines = server.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << "want " << expected;
}

TEST_F(ClientTest, PasvNamingAnotherHostIsRefusedWithoutConnecting) {
    uint16_t third_port = 0;
    int third = ftptest::listen_on("127.0.0.2", &third_port);
    ASSERT_GE(third, 0);
    Dialogue d;
    d.handlers["PASV"] = [&](Peer& p, const std::string&) {
        p.reply(Peer::pasv_reply("127.0.0.2", third_port));
    };
    d.data = unix_listing(3);
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, true), 2);
    server_type = 1;
    EXPECT_EQ(ReadRemoteDirectory(read_fresh), ftp_failed);
    EXPECT_FALSE(ftptest::connection_pending(third, 200)) << "a third party was contacted";
    EXPECT_TRUE(history_has("[-]PASV reply names 127.0.0.2, which is not the server: refused"));
    EXPECT_EQ(Connected.load(), 0);
    server.finish();
    std::vector<std::string> v = verbs(server);
    EXPECT_EQ(std::count(v.begin(), v.end(), "LIST"), 0);
    ::close(third);
}

// A third party that connects to the data port first is refused, and the server's own
// connection, which comes after it, carries the listing: nobody else can make it fail.
TEST_F(ClientTest, ActiveConnectionsFromAnotherHostAreRefusedAndTheServersTaken) {
    for (int intruders : {1, 3}) {
        SetUp();
        Dialogue d;
        const std::string listing = unix_listing(5);
        d.handlers["NLST"] = [&](Peer& p, const std::string&) {
            p.reply("150 Opening BINARY mode data connection");
            for (int i = 0; i < intruders; ++i) {
                p.connect_data("127.0.0.2");
                p.send_data(unix_listing(2, 80));
                p.close_data();
            }
            if (p.connect_data("127.0.0.1")) p.send_data(listing);
            p.close_data();
            p.reply("226 Transfer complete");
        };
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server, false), 2);
        options.use_flags = 1;
        std::snprintf(options.ls_flags, sizeof options.ls_flags, "-lLa");
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
        EXPECT_TRUE(history_has(intruders == 1
                                    ? "[-]Data connection from 127.0.0.2 refused: not the server"
                                    : "[-]3 data connections refused (the last from 127.0.0.2)"))
            << intruders;
        remote_dir* dir = current_remote();
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(dir->count, 5);
        EXPECT_EQ(Connected.load(), 1);
    }
}

// A listing of a real size, in both modes, and one longer than the buffer.
class Listing : public ClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Listing, ArrivesWholeAndIsParsed) {
    const bool passive = GetParam();
    Dialogue d;
    d.data = unix_listing(3000); // 192000 bytes
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);
    ASSERT_EQ(server_type, 1);
    remote_sort_mode = 0;
    ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
    remote_dir* dir = current_remote();
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(dir->path, "/");
    ASSERT_EQ(dir->count, 3000);
    std::string first = d.data.substr(0, d.data.find('\r'));
    EXPECT_EQ(dir->entries[0].name, first.substr(first.find("12:30 ") + 6));
    EXPECT_EQ(dir->entries[2999].size, 2999 * 7);
    EXPECT_EQ(BytesTransferred.load(), static_cast<int64_t>(d.data.size()));
    EXPECT_EQ(Connected.load(), 1);
}

TEST_P(Listing, LongerThanTheFirstBufferArrivesWhole) {
    const bool passive = GetParam();
    Dialogue d;
    d.data = unix_listing(100000, 100); // 10 MB, forty times the first buffer
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);
    remote_sort_mode = 0;
    ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
    remote_dir* dir = current_remote();
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(dir->count, 100000);
    EXPECT_EQ(std::string(dir->entries[99999].name).substr(0, 6), "f99999");
    EXPECT_FALSE(history_has("incomplete"));
    EXPECT_EQ(Connected.load(), 1);
}

// At 64 MiB the listing is cut: what fits is shown, and both the history and a box say so.
TEST_P(Listing, LongerThan64MiBIsCutWithANotice) {
    const bool passive = GetParam();
    Dialogue d;
    const int lines = static_cast<int>(listing_limit / 100) + 5000;
    d.data = unix_listing(lines, 100);
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);
    remote_sort_mode = 0;
    platform::push_keys({ftptest::key_enter}); // the box
    ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
    EXPECT_EQ(platform::queued_keys(), 0u) << "no box was shown";
    remote_dir* dir = current_remote();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->count, static_cast<int>(listing_limit / 100));
    EXPECT_TRUE(
        history_has("[-]The directory listing is longer than 64 MiB; the rest is not shown"));
    EXPECT_EQ(Connected.load(), 1);
}

// Servers that know no ls flags refuse NLST with them (pure-ftpd: "550 Can't check for file
// existence", pyftpdlib: "550 No such file or directory"): one plain LIST follows in the
// same read, and only when that is refused too does the listing fail.
TEST_P(Listing, AFlagsRefusalIsFollowedByOnePlainList) {
    const bool passive = GetParam();
    for (bool list_refused : {false, true}) {
        SetUp();
        Dialogue d;
        d.data = unix_listing(7);
        d.replies["NLST"] = "550 Can't check for file existence";
        if (list_refused) d.replies["LIST"] = "550 Not today";
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server, passive), 2);
        options.use_flags = 1;
        std::snprintf(options.ls_flags, sizeof options.ls_flags, "-lLa");
        EXPECT_EQ(ReadRemoteDirectory(read_fresh), list_refused ? ftp_failed : 0);
        drop_control_connection();
        server.finish();
        std::vector<std::string> lines = server.lines();
        std::vector<std::string> tail(lines.begin() + 6, lines.end()); // after USER..NOOP, PWD
        const std::string setup = passive ? "PASV" : "PORT";
        std::vector<std::string> want = {setup, "NLST -lLa", setup, "LIST"};
        if (list_refused) want.push_back("QUIT");
        ASSERT_GE(tail.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(tail[i].substr(0, want[i].size()), want[i]) << i;
        EXPECT_EQ(tail.size(), want.size());
        if (!list_refused) {
            ASSERT_NE(current_remote(), nullptr);
            EXPECT_EQ(current_remote()->count, 7);
        }
    }
}

// A data connection that breaks in the middle of a listing keeps the session: what arrived
// is shown, and the history says the listing is incomplete.
TEST_P(Listing, AResetMidListingKeepsTheSessionAndWhatArrived) {
    const bool passive = GetParam();
    Dialogue d;
    const std::string listing = unix_listing(100);
    d.handlers["NLST"] = d.handlers["LIST"] = [&](Peer& p, const std::string&) {
        p.reply("150 Opening BINARY mode data connection");
        if (p.passive() ? p.accept_data() : p.connect_data()) p.send_data(listing);
        ::usleep(200 * 1000); // read by the client before the reset comes
        p.reset_data();
        p.reply("426 Connection closed; transfer aborted");
    };
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);
    EXPECT_EQ(ReadRemoteDirectory(read_fresh), 0);
    ASSERT_NE(current_remote(), nullptr);
    EXPECT_EQ(current_remote()->count, 100);
    EXPECT_TRUE(history_has("[-]The data connection broke: the directory listing is incomplete"));
    EXPECT_EQ(Connected.load(), 1);
    EXPECT_TRUE(control_connection_open());
    // And the dialogue is in step.
    EXPECT_EQ(SendNoop(), 2);
}

// A listing that takes its time shows how much has come, in a popup drawn now and then (not
// for every block: no one could read that, and it would cost the other threads the console).
TEST_P(Listing, ASlowListingShowsItsByteCount) {
    const bool passive = GetParam();
    Dialogue d;
    const std::string piece = unix_listing(10);
    std::string seen;
    d.handlers["NLST"] = d.handlers["LIST"] = [&](Peer& p, const std::string&) {
        p.reply("150 Opening BINARY mode data connection");
        if (p.passive() ? p.accept_data() : p.connect_data()) {
            for (int i = 0; i < 6; ++i) {
                p.send_data(piece);
                ::usleep(60 * 1000);
            }
            for (int r = 0; r < screen_rows; ++r) seen += platform::screen_text(r) + "\n";
        }
        p.close_data();
        p.reply("226 Transfer complete");
    };
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);
    ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
    server.finish();
    EXPECT_NE(seen.find(" bytes received "), std::string::npos) << seen;
    ASSERT_NE(current_remote(), nullptr);
    EXPECT_EQ(current_remote()->count, 60);
}

INSTANTIATE_TEST_SUITE_P(Modes, Listing, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Passive" : "Active";
                         });

// The preliminary reply must be of class 1; anything else ends the operation at once,
// whatever the data thread was waiting for.
TEST_F(ClientTest, NoPreliminaryReplyEndsTheListingWithoutWaiting) {
    struct Case {
        bool passive;
        const char* reply;
        bool server_accepts; // passive: the server takes the connection and then says nothing
    } cases[] = {
        {false, "550 No such directory", false},
        {true, "550 No such directory", false},
        {true, "550 No such directory", true},
        {false, "226 Nothing to send", false},
    };
    for (const Case& c : cases) {
        SetUp();
        Dialogue d;
        d.handlers["LIST"] = [&](Peer& p, const std::string&) {
            if (c.server_accepts) p.accept_data();
            p.reply(c.reply);
        };
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server, c.passive), 2);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadRemoteDirectory(read_fresh), ftp_failed) << c.reply;
        EXPECT_LT(seconds_since(t0), 3.0) << c.reply;
        EXPECT_EQ(Connected.load(), 0);
        server.finish();
        std::vector<std::string> v = verbs(server);
        EXPECT_EQ(v.back(), "QUIT");
    }
}

// While a listing is awaited nothing but the wait for the data thread runs: a server that
// closes the control connection, or answers before any data connection came up, must not
// leave the client waiting for ever.
TEST_F(ClientTest, AServerGivingUpOnTheDataConnectionEndsTheWait) {
    struct Case {
        const char* what;
        bool passive;
        bool server_accepts; // passive: the server takes the connection, then sends nothing
        bool close_control;  // else it answers 425 and keeps the control connection
    } cases[] = {
        {"active, never connects, closes", false, false, true},
        {"active, never connects, 425", false, false, false},
        {"passive, silent data, closes", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Dialogue d;
        d.handlers["NLST"] = d.handlers["LIST"] = [&](Peer& p, const std::string&) {
            p.reply("150 here it comes");
            if (c.server_accepts) p.accept_data();
            if (c.close_control) {
                p.close();
            } else {
                p.reply("425 Cannot open data connection");
            }
        };
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server, c.passive), 2);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadRemoteDirectory(read_fresh), ftp_failed);
        EXPECT_LT(seconds_since(t0), 3.0);
        // A server that keeps the control connection keeps the session.
        EXPECT_EQ(Connected.load(), c.close_control ? 0 : 1);
        if (!c.close_control) {
            EXPECT_TRUE(history_has("[-]The directory listing could not be received"));
        }
        drop_control_connection();
        server.finish();
    }
}

// While a transfer watcher owns the control connection the wait leaves it alone (no second
// reader of the socket): only the watcher's looks end a data connection that the server
// has given up on.
TEST_F(ClientTest, AWatcherTakesTheControlWatchOver) {
    Server server([&](Peer& p) {
        p.reply("220 hi");
        p.take_port(p.expect("PORT"));
        p.reply("200 PORT command successful");
        p.expect("RETR");
        p.reply("150 here it comes");
        p.reply("425 Cannot open data connection"); // and never connects
        p.line();                                   // until the client goes
    });
    ASSERT_EQ(open(server), 2);
    transfer_job job;
    ASSERT_NO_FATAL_FAILURE(start_retr(&job, false));
    job.watcher_owns_control = true;
    bool still_running = false;
    std::thread watcher([&] {
        // On its own the wait would end the thread after three looks, some 300 ms.
        still_running = platform::wait_event(DataDoneSem, 800) == platform::WaitResult::timed_out;
        control_watch watch;
        while (platform::wait_event(DataDoneSem, 100) == platform::WaitResult::timed_out)
            watch_control_connection(&job, &watch);
    });
    auto t0 = std::chrono::steady_clock::now();
    wait_data_thread(&job);
    watcher.join();
    EXPECT_TRUE(still_running) << "the wait looked at the control connection itself";
    EXPECT_LT(seconds_since(t0), 3.0);
    EXPECT_EQ(job.thread, nullptr);
}

TEST_F(ClientTest, AThreadBlockedInReceiveIsWokenAndJoined) {
    Dialogue d;
    Server server([&](Peer& p) {
        p.reply("220 hi");
        p.expect("PASV");
        uint16_t port = p.pasv_listen();
        p.reply(Peer::pasv_reply("127.0.0.1", port));
        p.expect("RETR");
        p.reply("150 here it comes");
        p.accept_data();
        p.line(); // sends nothing on the data connection until the client goes
    });
    ASSERT_EQ(open(server), 2);
    transfer_job job;
    ASSERT_NO_FATAL_FAILURE(start_retr(&job, true));
    auto t0 = std::chrono::steady_clock::now();
    stop_data_thread(&job);
    EXPECT_LT(seconds_since(t0), 2.0);
    EXPECT_EQ(job.thread, nullptr);
}

// Every descriptor below the limit taken while it lives, so that the next socket() fails
// (EMFILE); the limit and the descriptors are given back at its end.
class NoMoreDescriptors {
  public:
    NoMoreDescriptors() {
        getrlimit(RLIMIT_NOFILE, &old_);
        int probe = ::dup(0);
        if (probe < 0) return;
        ::close(probe);
        rlimit low = old_;
        low.rlim_cur = static_cast<rlim_t>(probe) + 16;
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
    }
    ~NoMoreDescriptors() {
        for (int fd : taken_) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &old_);
    }
    NoMoreDescriptors(const NoMoreDescriptors&) = delete;
    NoMoreDescriptors& operator=(const NoMoreDescriptors&) = delete;
    bool full() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0) ::close(fd);
        return fd < 0 && !taken_.empty();
    }

  private:
    rlimit old_{};
    std::vector<int> taken_;
};

// A data thread whose socket cannot be made: active mode says so and sends no PORT; passive
// mode ends with the server's refusal. Either way the thread is joined and the dialogue
// stays in step.
TEST_F(ClientTest, ADataThreadThatCannotBeSetUp) {
    for (bool passive : {false, true}) {
        SetUp();
        Dialogue d;
        d.handlers["RETR"] = [](Peer& p, const std::string&) {
            // As a server does when no data connection comes: it waits, gives up and says so.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            p.reply("425 Cannot open data connection");
        };
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server, passive), 2);
        transfer_job job;
        job.handler = CopyToMemory;
        int begun = 0, started = 0;
        PasvMode = passive ? 1 : 0;
        if (passive) {
            // The server's listener is made first: the limit holds for the whole process.
            begun = begin_data_connection(&job, Receiver);
            NoMoreDescriptors full;
            ASSERT_TRUE(full.full());
            if (begun == 2 && set_command("RETR x")) started = start_data_command(&job);
        } else {
            NoMoreDescriptors full;
            ASSERT_TRUE(full.full());
            begun = begin_data_connection(&job, Receiver);
        }
        EXPECT_EQ(job.thread, nullptr) << "the data thread was left running";
        EXPECT_EQ(Connected.load(), 1);
        if (passive) {
            EXPECT_EQ(begun, 2);
            EXPECT_EQ(started, 4);
        } else {
            EXPECT_EQ(begun, ftp_failed);
            EXPECT_TRUE(history_has("[-]Cannot set up a socket for the data connection"));
        }
        EXPECT_EQ(job.setup_failed, 1);
        EXPECT_EQ(SendNoop(), 2);
        drop_control_connection();
        server.finish();
        std::vector<std::string> sent = verbs(server);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "PORT"), 0);
        EXPECT_EQ(sent.back(), "NOOP");
        EXPECT_EQ(server.errors(), std::vector<std::string>{});
    }
}

// --- Files both ways through the threads.

class FileTransfer : public ClientTest, public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        for (const std::string& p : cleanup) std::remove(p.c_str());
        ClientTest::TearDown();
    }
    std::vector<std::string> cleanup;
};

TEST_P(FileTransfer, DownloadAndUploadCarryEveryByte) {
    const bool passive = GetParam();
    std::string content(1 << 20, '\0');
    std::mt19937 rng(7);
    for (char& c : content) c = static_cast<char>(rng());
    std::string uploaded;
    Dialogue d;
    d.data = content;
    d.handlers["STOR"] = [&](Peer& p, const std::string&) {
        p.reply("150 send it");
        // The passive listener or the PORT address, as the last of them was set up.
        bool open = passive ? p.accept_data() : p.connect_data();
        if (open) uploaded = p.recv_data();
        p.close_data();
        p.reply("226 stored");
    };
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);

    std::string down = temp_path("down"), up = temp_path("up");
    cleanup = {down, up};
    {
        transfer_job job;
        job.handler = WriteToFile;
        job.file = ::open(down.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        job.expected_size = static_cast<int64_t>(content.size());
        ASSERT_EQ(begin_data_connection(&job, Receiver), 2);
        ASSERT_TRUE(set_command("RETR blob"));
        ASSERT_EQ(start_data_command(&job), 1);
        wait_data_thread(&job);
        EXPECT_EQ(ReadControlConnection(), 2);
        ::close(job.file);
        EXPECT_EQ(job.failed, 0);
        EXPECT_EQ(BytesTransferred.load(), static_cast<int64_t>(content.size()));
        EXPECT_TRUE(unit::read_file(down) == content);
    }
    {
        transfer_job job;
        job.handler = ReadFromFile;
        job.file = ::open(down.c_str(), O_RDONLY);
        ASSERT_EQ(begin_data_connection(&job, Sender), 2);
        ASSERT_TRUE(set_command("STOR blob"));
        ASSERT_EQ(start_data_command(&job), 1);
        wait_data_thread(&job);
        EXPECT_EQ(ReadControlConnection(), 2);
        ::close(job.file);
        EXPECT_EQ(job.failed, 0);
        EXPECT_EQ(BytesTransferred.load(), static_cast<int64_t>(content.size()));
    }
    drop_control_connection();
    server.finish();
    EXPECT_TRUE(uploaded == content);
}

TEST_P(FileTransfer, AFailedLocalWriteIsRecorded) {
    const bool passive = GetParam();
    Dialogue d;
    d.data = std::string(100000, 'z');
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server, passive), 2);
    transfer_job job;
    job.handler = WriteToFile;
    job.file = ::open("/dev/null", O_RDONLY); // every write fails
    ASSERT_EQ(begin_data_connection(&job, Receiver), 2);
    ASSERT_TRUE(set_command("RETR blob"));
    ASSERT_EQ(start_data_command(&job), 1);
    wait_data_thread(&job);
    ReadControlConnection();
    ::close(job.file);
    EXPECT_EQ(job.failed, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, FileTransfer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Passive" : "Active";
                         });

// --- The handlers on their own.

TEST(Handlers, AsciiDownloadTurnsCrLfIntoLfAcrossBlocks) {
    struct Case {
        std::vector<std::string> blocks;
        std::string file;
    } cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"},   {{"a\r", "\nb"}, "a\nb"}, // the pair split between blocks
        {{"a\r", "b"}, "a\rb"},                                 // a lone CR stays
        {{"a\r\r\n"}, "a\r\n"}, // CR CR LF: the first CR is no line end
        {{"end\r"}, "end\r"},   // a CR at the very end is written at the end
        {{"\r", "\r", "\n"}, "\r\n"},
    };
    std::string path = temp_path("ascii-down");
    for (const Case& c : cases) {
        transfer_job job;
        job.ascii = 1;
        job.file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (std::string b : c.blocks)
            EXPECT_EQ(WriteToFile(&job, b.data(), static_cast<int>(b.size())),
                      static_cast<int>(b.size()));
        EXPECT_EQ(WriteToFile(&job, nullptr, 0), 0);
        ::close(job.file);
        EXPECT_EQ(unit::read_file(path), c.file);
    }
    std::remove(path.c_str());
}

TEST(Handlers, AsciiUploadTurnsLfIntoCrLf) {
    std::string path = temp_path("ascii-up");
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    transfer_job job;
    job.ascii = 1;
    job.file = ::open(path.c_str(), O_RDONLY);
    std::string wire;
    char block[data_block_size];
    int n;
    while ((n = ReadFromFile(&job, block, data_block_size)) > 0) {
        ASSERT_LE(n, data_block_size);
        wire.append(block, static_cast<size_t>(n));
    }
    ::close(job.file);
    std::remove(path.c_str());
    std::string expected;
    for (char c : text) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_TRUE(wire == expected);
}

TEST(Handlers, CopyToMemoryNeverPassesItsCapacity) {
    char buffer[10];
    transfer_job job;
    job.buffer = buffer;
    job.capacity = 7;
    char block[] = "abcdef";
    EXPECT_EQ(CopyToMemory(&job, block, 6), 6);
    EXPECT_EQ(CopyToMemory(&job, block, 6), 1);
    EXPECT_EQ(CopyToMemory(&job, block, 6), 0);
    EXPECT_EQ(CopyToMemory(&job, block, 0), 0);
    EXPECT_EQ(job.stored, 7);
    EXPECT_EQ(std::string(buffer, 7), "abcdefa");
}

TEST_F(ClientTest, ByteCountPopups) {
    ShowByteCount(1234, 0);
    EXPECT_NE(screen().find("      1234 bytes received      "), std::string::npos) << screen();
    EXPECT_EQ(screen().find("remain"), std::string::npos);
    platform::use_memory_console(25, 80);
    ShowByteCount(1234, 5000);
    EXPECT_NE(screen().find("      1234 bytes received      "), std::string::npos);
    EXPECT_NE(screen().find("      3766 bytes remain        "), std::string::npos);
}

} // namespace
