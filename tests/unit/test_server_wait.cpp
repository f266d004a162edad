#include "client/server_wait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/login.h"
#include "client/remotedir.h"
#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/keyboard.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/keyboard.h"

namespace {

using ftptest::ClientTest;
using ftptest::Dialogue;
using ftptest::Peer;
using ftptest::Server;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Every kind of stall of a server, and what the client is doing when it meets it.
enum class stall {
    no_greeting,     // accepts and never says a word
    no_reply,        // greets, logs in, never answers NOOP
    pasv_unanswered, // never answers PASV
    silent_data,     // takes the passive data connection and sends nothing on it
    half_listing,    // sends half a listing and then nothing, the connection left open
    never_connects,  // active mode: 150, and no data connection ever comes
};

struct StallCase {
    const char* what;
    stall kind;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.what;
}

const StallCase stall_cases[] = {
    {"no greeting", stall::no_greeting},
    {"a reply that never comes", stall::no_reply},
    {"PASV never answered", stall::pasv_unanswered},
    {"a silent data connection", stall::silent_data},
    {"a listing that stops half-way", stall::half_listing},
    {"active mode, the server never connects", stall::never_connects},
};

// How the wait ends: by the bound (shortened here), or by Esc with the full bound in force.
enum class ending { bound, esc };

void PrintTo(ending e, std::ostream* os) {
    *os << (e == ending::bound ? "bound" : "Esc");
}

class Stall : public ClientTest,
              public ::testing::WithParamInterface<std::tuple<StallCase, ending>> {
  protected:
    void TearDown() override {
        set_server_waits_for_tests(connect_bound_ms, idle_bound_ms);
        ClientTest::TearDown();
    }

    // The server: each stall holds until the client has gone (the peer reads until the end).
    static void serve(Peer& p, stall kind) {
        if (kind == stall::no_greeting) {
            p.line();
            return;
        }
        Dialogue d;
        d.handlers["NOOP"] = [kind](Peer& q, const std::string&) {
            if (kind == stall::no_reply) {
                q.line();
                return;
            }
            q.reply("200 NOOP ok");
        };
        d.handlers["PASV"] = [kind](Peer& q, const std::string&) {
            if (kind == stall::pasv_unanswered) {
                q.line();
                return;
            }
            uint16_t port = q.pasv_listen();
            q.reply(Peer::pasv_reply("127.0.0.1", port));
        };
        d.handlers["NLST"] = d.handlers["LIST"] = [kind](Peer& q, const std::string&) {
            q.reply("150 Opening BINARY mode data connection");
            if (kind == stall::never_connects) {
                q.line();
                return;
            }
            q.accept_data();
            if (kind == stall::half_listing)
                q.send_data("-rw-r--r--   1 user  group  7 Jan  5 12:30 first\r\n-rw-r--r-- 1 us");
            q.line();
        };
        ftptest::serve(p, d);
    }
};

TEST_P(Stall, EndsTheWaitAndLeavesTheClientUnconnected) {
    const StallCase& c = std::get<0>(GetParam());
    const ending how = std::get<1>(GetParam());
    const bool passive = c.kind != stall::never_connects;
    Server server([&](Peer& p) { serve(p, c.kind); });
    if (c.kind != stall::no_greeting && c.kind != stall::no_reply) {
        ASSERT_EQ(login(server, passive), 2) << c.what;
    }

    constexpr int32_t short_bound_ms = 600;
    if (how == ending::bound) {
        set_server_waits_for_tests(connect_bound_ms, short_bound_ms);
    } else {
        platform::push_keys_during_wait({ftptest::key_esc}, 200);
    }
    auto t0 = std::chrono::steady_clock::now();
    switch (c.kind) {
    case stall::no_greeting: EXPECT_EQ(open(server), ftp_lost); break;
    case stall::no_reply:
        ASSERT_EQ(open(server), 2);
        EXPECT_EQ(SendNoop(), ftp_lost);
        break;
    default: EXPECT_EQ(ReadRemoteDirectory(read_fresh), ftp_failed); break;
    }
    const double took = seconds_since(t0);
    if (how == ending::bound) {
        EXPECT_GE(took, short_bound_ms / 1000.0 - 0.05);
        EXPECT_LT(took, short_bound_ms / 1000.0 + 1.0);
        EXPECT_TRUE(history_has("[-]Nothing from the server for 1 s while waiting for "));
    } else {
        EXPECT_LT(took, 1.0) << "Esc took " << took << " s";
        EXPECT_TRUE(history_has("[-]Esc: stopped waiting for the server while waiting for "));
    }
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_FALSE(control_connection_open());
    EXPECT_EQ(find_remote_dir("/"), -1);
    server.finish();
}

INSTANTIATE_TEST_SUITE_P(Kinds, Stall,
                         ::testing::Combine(::testing::ValuesIn(stall_cases),
                                            ::testing::Values(ending::bound, ending::esc)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).what;
                             name += std::get<1>(info.param) == ending::bound ? "_bound" : "_esc";
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Keys typed while the client waits and that do not end the wait are kept, in order, for
// whatever reads keys next; an Esc among them ends the wait and the others stay kept.
TEST_F(ClientTest, KeysTypedDuringAWaitAreKept) {
    struct Case {
        std::vector<int> typed;
        bool ends;
        std::vector<int> kept;
    } cases[] = {
        {{'a', 'b', 315}, false, {'a', 'b', 315}},
        {{'x', ftptest::key_esc, 'y'}, true, {'x', 'y'}},
    };
    for (const Case& c : cases) {
        SetUp();
        Server server([&](Peer& p) {
            p.reply("220 hi");
            p.expect("NOOP");
            ::usleep(400 * 1000); // the keys come meanwhile
            p.reply("200 ok");
            p.line();
        });
        ASSERT_EQ(open(server), 2);
        platform::push_keys_during_wait(c.typed, 50);
        EXPECT_EQ(SendNoop(), c.ends ? ftp_lost : 2);
        std::vector<int> got;
        for (key_code k; (k = poll_key()) != 0;) got.push_back(k);
        EXPECT_EQ(got, c.kept);
        drop_control_connection();
        server.finish();
    }
}

// A connection that is never taken (the listener's queue is full): the connect bound ends
// it, and so does Esc.
TEST_F(ClientTest, AConnectionNeverMadeIsGivenUp) {
    for (bool esc : {false, true}) {
        SetUp();
        uint16_t port = 0;
        int listener = ftptest::listen_on("127.0.0.1", &port, 0);
        ASSERT_GE(listener, 0);
        // Fill the queue of a listener that never accepts: the next SYN goes unanswered.
        std::vector<int> fillers;
        for (int i = 0; i < 8; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            sa.sin_addr.s_addr = ftptest::ip("127.0.0.1");
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            fillers.push_back(fd);
        }
        ::usleep(100 * 1000);
        if (esc) {
            platform::push_keys_during_wait({ftptest::key_esc}, 200);
        } else {
            set_server_waits_for_tests(500, idle_bound_ms);
        }
        std::snprintf(login_host, sizeof login_host, "127.0.0.1");
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(OpenControlConnection(port), ftp_failed);
        EXPECT_LT(seconds_since(t0), 1.5);
        char expected[64];
        std::snprintf(expected, sizeof expected,
                      esc ? "[-]Esc: connecting to port %u given up"
                          : "[-]No connection to port %u within 1 s",
                      static_cast<unsigned>(port));
        EXPECT_TRUE(history_has(expected)) << expected;
        EXPECT_FALSE(control_connection_open());
        set_server_waits_for_tests(connect_bound_ms, idle_bound_ms);
        for (int fd : fillers) ::close(fd);
        ::close(listener);
    }
}

// The bounds the tests shorten through the environment: a positive number of ms below a
// bound takes its place; anything else leaves the bounds as they are.
TEST(ServerWaitBounds, TheEnvironmentMayOnlyShortenThem) {
    struct Case {
        const char* value;
        int32_t connect_ms, idle_ms;
    } cases[] = {
        {nullptr, connect_bound_ms, idle_bound_ms}, {"2000", 2000, 2000},
        {"60000", connect_bound_ms, 60000},         {"999999999", connect_bound_ms, idle_bound_ms},
        {"0", connect_bound_ms, idle_bound_ms},     {"-5", connect_bound_ms, idle_bound_ms},
        {"12x", connect_bound_ms, idle_bound_ms},   {"", connect_bound_ms, idle_bound_ms},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            unsetenv("ZELK_SERVER_WAIT_MS");
        } else {
            setenv("ZELK_SERVER_WAIT_MS", c.value, 1);
        }
        init_server_waits();
        EXPECT_EQ(connect_wait_ms(), c.connect_ms) << (c.value ? c.value : "unset");
        EXPECT_EQ(idle_wait_ms(), c.idle_ms) << (c.value ? c.value : "unset");
    }
    unsetenv("ZELK_SERVER_WAIT_MS");
    init_server_waits();
}

} // namespace
