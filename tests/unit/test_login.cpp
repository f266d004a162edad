#include "client/login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"

namespace {

using ftptest::ClientTest;
using ftptest::Dialogue;
using ftptest::Peer;
using ftptest::Server;

// Turns text into the key codes a user would type and ends it with Enter, so one call answers one
// prompt. Each char becomes one key, which suits the plain ASCII used here.
std::vector<int> keys_of(const std::string& text) {
    std::vector<int> out(text.begin(), text.end());
    out.push_back(ftptest::key_enter);
    return out;
}

// --- The site address: host[:port][/directory].

TEST_F(ClientTest, ParseHostSpec) {
    // Rows without a usable port expect this value, so port 0, an empty port, a negative one and
    // one above 65535 all come out as 21. Because 21 is also the default, it is the 2121x row that
    // shows the digits before a stray letter being kept.
    options.default_port = 21;
    struct Case {
        const char* text;
        const char* host;
        const char* directory;
        int port;
    } cases[] = {
        {"host:2121/pub", "host", "/pub", 2121},
        {"host:/pub", "host", "/pub", 21},
        {"host:0", "host", "", 21},
        {"host:", "host", "", 21},
        {"host/pub", "host", "/pub", 21},
        {"host", "host", "", 21},
        {"host/a:8021", "host", "/a:8021", 8021}, // the first ':' gives the port, wherever
        {"host:70000/pub", "host", "/pub", 21},   // no such port
        {"host:65535", "host", "", 65535},
        {"host:-21", "host", "", 21},
        {"host: 2121", "host", "", 2121}, // leading white space, as atoi reads
        {"host:99999999999999999999999", "host", "", 21},
        {"host:21x/pub", "host", "/pub", 21},
        {"host:2121x/pub", "host", "/pub", 2121},
    };
    for (const Case& c : cases) {
        char host[128], directory[128];
        // No row expects -1, so a parse that leaves the port unwritten fails the comparison below.
        int port = -1;
        EXPECT_TRUE(ParseHostSpec(c.text, host, sizeof host, directory, sizeof directory, &port));
        EXPECT_STREQ(host, c.host) << c.text;
        EXPECT_STREQ(directory, c.directory) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST_F(ClientTest, ParseHostSpecRefusesWhatDoesNotFit) {
    // Sixteen bytes hold 15 characters and the terminator. The host in the first call has 33
    // characters and the directory in the second has 27, so each call overflows a different
    // buffer.
    char host[16], directory[16];
    int port = 0;
    EXPECT_FALSE(ParseHostSpec("a-very-long-host-name.example.org/pub", host, sizeof host,
                               directory, sizeof directory, &port));
    EXPECT_STREQ(host, "");
    EXPECT_FALSE(ParseHostSpec("h/a/very/long/directory/path", host, sizeof host, directory,
                               sizeof directory, &port));
    // The host "h" would fit by itself. A refusal empties both outputs, so a caller cannot go on
    // with half an address.
    EXPECT_STREQ(host, "");
    EXPECT_STREQ(directory, "");
    EXPECT_TRUE(history_has("[-]Site address too long"));
}

// --- The login dialogue.

struct LoginCase {
    const char* what;
    // Verb to reply line, for the verbs that should differ from the server's normal answers. An
    // empty map gives a login that succeeds.
    std::map<std::string, std::string> replies;
    // Empty means that no CWD is expected.
    std::string directory;
    // Either the first digit of the closing NOOP reply, 2 or 5, or ftp_lost when the server turns
    // the user away.
    int result;
    std::vector<std::string> commands; // verbs the server got, in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoginCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.what;
}

// A refusal of USER, PASS or ACCT ends the login with QUIT and ftp_lost, while a refused SYST or
// CWD is passed over and the dialogue goes on to NOOP. The NOOP reply then sets the result: "500
// What?" gives 5 although the user is logged in.
std::vector<LoginCase> login_cases() {
    return {
        {"user and password", {}, "", 2, {"USER", "PASS", "SYST", "TYPE", "NOOP"}},
        {"USER answered with 2: no PASS",
         {{"USER", "230 Welcome"}},
         "",
         2,
         {"USER", "SYST", "TYPE", "NOOP"}},
        {"3 after PASS: ACCT",
         {{"PASS", "332 Need account"}},
         "",
         2,
         {"USER", "PASS", "ACCT", "SYST", "TYPE", "NOOP"}},
        {"USER refused", {{"USER", "530 Not allowed"}}, "", ftp_lost, {"USER", "QUIT"}},
        {"USER answered with 4", {{"USER", "421 Too many users"}}, "", ftp_lost, {"USER", "QUIT"}},
        {"PASS refused", {{"PASS", "530 Login incorrect"}}, "", ftp_lost, {"USER", "PASS", "QUIT"}},
        {"ACCT refused",
         {{"PASS", "332 Need account"}, {"ACCT", "530 No such account"}},
         "",
         ftp_lost,
         {"USER", "PASS", "ACCT", "QUIT"}},
        {"start directory", {}, "/pub", 2, {"USER", "PASS", "SYST", "TYPE", "CWD", "NOOP"}},
        {"start directory refused",
         {{"CWD", "550 No such directory"}},
         "/gone",
         2,
         {"USER", "PASS", "SYST", "TYPE", "CWD", "NOOP"}},
        {"NOOP answered with 5",
         {{"NOOP", "500 What?"}},
         "",
         5,
         {"USER", "PASS", "SYST", "TYPE", "NOOP"}},
        {"SYST refused",
         {{"SYST", "502 Not implemented"}},
         "",
         2,
         {"USER", "PASS", "SYST", "TYPE", "NOOP"}},
    };
}

// TEST_P needs both bases: ClientTest for the client's state and helpers, WithParamInterface for
// GetParam().
class LoginDialogue : public ClientTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginDialogue, Runs) {
    const LoginCase& c = GetParam();
    Dialogue d;
    d.replies = c.replies;
    // The lambda holds d by reference. Declaring d before the server makes it outlive the server,
    // as locals are destroyed in reverse order.
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    std::snprintf(login_directory, sizeof login_directory, "%s", c.directory.c_str());
    EXPECT_EQ(login(server), c.result) << c.what;
    // A 5 from NOOP still counts as connected, because it arrives after the login itself has been
    // accepted.
    EXPECT_EQ(Connected.load(), c.result == 2 || c.result == 5 ? 1 : 0) << c.what;
    EXPECT_EQ(display_mode.load(), mode_control);
    // Closes the connection without sending QUIT, which is why the rows that log in end at NOOP.
    // Logoff() here would add a verb to each of those lists.
    drop_control_connection();
    server.finish();
    // Compares the whole list, so an extra, missing or reordered command fails the row.
    EXPECT_EQ(verbs(server), c.commands) << c.what;
    std::vector<std::string> lines = server.lines();
    if (!c.directory.empty()) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "CWD " + c.directory), lines.end());
    }
    if (std::count(c.commands.begin(), c.commands.end(), "ACCT") > 0) {
        // The wrappers leave the account empty: "ACCT " with nothing behind the blank.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ACCT "), lines.end());
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "USER user"), lines.end());
    if (c.result == 2) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "TYPE I"), lines.end());
        EXPECT_EQ(transfer_type_current, 1);
        EXPECT_TRUE(history_has("[-]Successfully logged in as 'user@127.0.0.1'"));
    }
}

// Each row becomes a test of its own, numbered from 0 by its position, so a row put in the middle
// renumbers those after it. ValuesIn copies the vector, which is a temporary here.
INSTANTIATE_TEST_SUITE_P(Cases, LoginDialogue, ::testing::ValuesIn(login_cases()));

// The type comes from words found in the SYST reply. When two of them occur, UNIX wins over
// Windows_NT, an unknown system gives 0, and a refusal gives 1 with a fixed text in place of the
// reply.
TEST_F(ClientTest, SystDecidesTheServerType) {
    struct Case {
        const char* reply;
        int32_t type;
        const char* system;
    } cases[] = {
        {"215 UNIX Type: L8", 1, "215 UNIX Type: L8"},
        {"215 Windows_NT version 5.0", 3, "215 Windows_NT version 5.0"},
        {"215 OS/2 is the system", 2, "215 OS/2 is the system"},
        {"215 MSDOS A N (WFTPD by Texas Imperial Software)", 4,
         "215 MSDOS A N (WFTPD by Texas Imperial Software)"},
        {"215 UNIX emulated by Windows_NT", 1, "215 UNIX emulated by Windows_NT"},
        {"215 VMS", 0, "215 VMS"},
        {"500 SYST not understood", 1, "cannot determine system type; UNIX assumed"},
    };
    for (const Case& c : cases) {
        // GoogleTest runs SetUp() once per test, not once per loop round, so each round asks for a
        // fresh state itself.
        SetUp();
        Dialogue d;
        d.replies["SYST"] = c.reply;
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server), 2) << c.reply;
        EXPECT_EQ(server_type, c.type) << c.reply;
        EXPECT_STREQ(server_system, c.system);
        drop_control_connection();
    }
    // A long line is kept as far as the buffer holds it, and searched as kept.
    SetUp();
    Dialogue d;
    // 4 + 600 + 5 characters make 609, with "UNIX" starting at offset 605, behind the point where
    // the buffer is full.
    d.replies["SYST"] = "215 " + std::string(600, 'x') + " UNIX";
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server), 2);
    EXPECT_EQ(std::strlen(server_system), server_system_size - 1);
    // The word was cut off with the tail of the line, so the search misses it and the type stays 0
    // instead of 1.
    EXPECT_EQ(server_type, 0);
}

TEST_F(ClientTest, RefusedTypeEndsTheLoginNotTheProgram) {
    Dialogue d;
    d.replies["TYPE"] = "504 Type not supported";
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    // One key to dismiss the error box. A prompt that finds the queue empty throws
    // platform::NoMoreKeys, so the login would not return without it.
    platform::push_keys({ftptest::key_enter});
    EXPECT_EQ(login(server), ftp_failed);
    EXPECT_EQ(platform::queued_keys(), 0u); // the error box took the key
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_FALSE(control_connection_open());
    server.finish();
    EXPECT_EQ(verbs(server), (std::vector<std::string>{"USER", "PASS", "SYST", "TYPE", "QUIT"}));
}

// The server may go away anywhere in the dialogue: the client ends up unconnected, with the
// socket closed and a notice, and the login fails.
TEST_F(ClientTest, ServerClosingAtAnyPointOfTheLogin) {
    const char* verbs_in_order[] = {"USER", "PASS", "SYST", "TYPE", "CWD", "NOOP"};
    for (const char* at : verbs_in_order) {
        for (bool before_reply : {true, false}) {
            SetUp();
            Dialogue d;
            // The handler stands in for the normal answer to this one verb; the verbs before it
            // are served as usual, so the login gets exactly this far.
            d.handlers[at] = [&](Peer& p, const std::string&) {
                // A lone digit is not a whole reply, though it is the digit that means success.
                // The client must not take it for one when the connection then closes.
                if (!before_reply) p.send("2");
                p.close();
            };
            Server server([&](Peer& p) { ftptest::serve(p, d); });
            // Without a start directory the client sends no CWD, and the round that closes there
            // would never close.
            std::snprintf(login_directory, sizeof login_directory, "/pub");
            int r = login(server);
            EXPECT_TRUE(r == ftp_lost || r == ftp_failed) << at << " gave " << r;
            EXPECT_EQ(Connected.load(), 0) << at;
            EXPECT_FALSE(control_connection_open()) << at;
            EXPECT_TRUE(history_has("[-]Connection closed by the server")) << at;
        }
    }
    // Right after the greeting, and instead of one.
    for (const char* greeting : {"220 hello", ""}) {
        SetUp();
        Server server([&](Peer& p) {
            // The empty string stands for a server that closes without having said anything.
            if (*greeting != '\0') p.reply(greeting);
            p.close();
        });
        int r = login(server);
        EXPECT_TRUE(r == ftp_lost || r == ftp_failed) << r;
        EXPECT_EQ(Connected.load(), 0);
        EXPECT_FALSE(control_connection_open());
    }
}

// --- The firewall.

class Firewall : public ClientTest {
  protected:
    // The base runs first so that its defaults cannot overwrite the firewall options set here.
    // Tests of this class that call SetUp() in a loop get these options again too.
    void SetUp() override {
        ClientTest::SetUp();
        options.firewalling = 1;
        std::snprintf(options.proxy_server, sizeof options.proxy_server, "127.0.0.1");
        std::snprintf(options.proxy_login, sizeof options.proxy_login, "fwuser");
    }
    // The connection goes to proxy_server, where the test server listens. The site's name is never
    // connected to; it only travels in the SITE command.
    int login_site(Server& server) {
        std::snprintf(login_host, sizeof login_host, "ftp.example.org");
        std::snprintf(login_user, sizeof login_user, "site");
        std::snprintf(login_password, sizeof login_password, "sitepw");
        return Login(server.port());
    }
};

TEST_F(Firewall, CredentialsAreAskedOncePerRunAndSentInOrder) {
    // There is no SetUp() between the rounds on purpose: the second login must find the firewall
    // credentials the first one left behind.
    for (int round = 0; round < 2; ++round) {
        Dialogue d;
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        // Only the first round asks: Enter takes the prefilled user id, then the password.
        if (round == 0) {
            platform::push_keys({ftptest::key_enter});
            platform::push_keys(keys_of("fwpw"));
        }
        ASSERT_EQ(login_site(server), 2) << round;
        // Zero after the first round shows that both prompts took their keys. In the second round
        // nothing was queued, so any prompt would have thrown.
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_EQ(Logoff(), 2);
        server.finish();
        // The firewall's own user and password go first, then SITE with the host, and only then
        // the site's user and password.
        EXPECT_EQ(server.lines(),
                  (std::vector<std::string>{"USER fwuser", "PASS fwpw", "SITE ftp.example.org",
                                            "USER site", "PASS sitepw", "SYST", "TYPE I", "NOOP",
                                            "QUIT"}))
            << round;
    }
    EXPECT_STREQ(firewall_password, "fwpw");
}

TEST_F(Firewall, UserIdPromptIsPrefilledWithProxyLogin) {
    Dialogue d;
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    // With no keys queued, the first prompt throws as soon as it waits for input, which leaves it
    // on the screen to be read.
    EXPECT_THROW(login_site(server), platform::NoMoreKeys);
    std::string s = screen();
    EXPECT_NE(s.find("Enter your FIREWALL userid:"), std::string::npos) << s;
    EXPECT_NE(s.find("fwuser"), std::string::npos) << s;
}

TEST_F(Firewall, EscInAPromptLogsOffAndAsksAgainNextTime) {
    for (bool in_password : {false, true}) {
        SetUp();
        Dialogue d;
        Server server([&](Peer& p) { ftptest::serve(p, d); });
        if (in_password) {
            // Enter accepts the prefilled user id, then Esc arrives after three letters of the
            // password.
            platform::push_keys({ftptest::key_enter, 'p', 'a', 'r', ftptest::key_esc});
        } else {
            platform::push_keys({ftptest::key_esc});
        }
        EXPECT_EQ(login_site(server), ftp_failed);
        EXPECT_EQ(Connected.load(), 0);
        EXPECT_FALSE(control_connection_open());
        // A leftover "par" would be taken for the password on the next login, since a stored one
        // is not asked for again.
        EXPECT_STREQ(firewall_password, "") << "half a password kept";
        server.finish();
        // The prompts come after the connection is made but before USER is sent, so QUIT is all
        // the server sees.
        EXPECT_EQ(server.lines(), (std::vector<std::string>{"QUIT"}));
    }
}

// The same order against the Python server that later end-to-end tests drive.
TEST_F(Firewall, ScriptedPythonFirewallAcceptsTheOrder) {
    // exec replaces the shell that popen starts, so pclose waits for Python itself and returns its
    // exit status.
    std::string command = std::string("exec /usr/bin/python3 ") + ZELK_SOURCE_DIR +
                          "/tests/e2e/scripted_ftp.py --serve --firewall fwuser:fwpw"
                          " --site-host ftp.example.org --user site:sitepw";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char line[4096];
    // The first line the child prints is its port. Waiting for it here keeps the login from
    // starting before the port is known.
    ASSERT_NE(std::fgets(line, sizeof line, child), nullptr);
    int port = std::atoi(line);
    // atoi returns 0 for a line that is no number, such as an error message, and the test stops
    // here.
    ASSERT_GT(port, 0);
    std::snprintf(login_host, sizeof login_host, "ftp.example.org");
    std::snprintf(login_user, sizeof login_user, "site");
    std::snprintf(login_password, sizeof login_password, "sitepw");
    platform::push_keys({ftptest::key_enter});
    platform::push_keys(keys_of("fwpw"));
    EXPECT_EQ(Login(port), 2);
    EXPECT_EQ(server_type, 1);
    EXPECT_EQ(Logoff(), 2);
    // Reading to the end of the output before pclose collects the report for the failure messages
    // and keeps the child from blocking on a full pipe. The end comes only once the child closes
    // its output, so the logoff has to come first.
    std::string report;
    while (std::fgets(line, sizeof line, child) != nullptr) report += line;
    EXPECT_EQ(pclose(child), 0) << report;
    EXPECT_NE(report.find("OK"), std::string::npos) << report;
}

// The Python server's own check (ftplib as the client, the right order and a wrong one).
TEST(ScriptedPythonServer, SelfTestPasses) {
    // popen reads standard output only; 2>&1 adds the error output, so a Python traceback shows up
    // in the report.
    std::string command = std::string("exec /usr/bin/python3 ") + ZELK_SOURCE_DIR +
                          "/tests/e2e/scripted_ftp.py --self-test 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string report;
    char line[4096];
    while (std::fgets(line, sizeof line, child) != nullptr) report += line;
    EXPECT_EQ(pclose(child), 0) << report;
    EXPECT_NE(report.find("self-test passed"), std::string::npos) << report;
}

// --- The wrappers and logoff.

TEST_F(ClientTest, LoginAnonymousTakesTheOptions) {
    Dialogue d;
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    EXPECT_EQ(LoginAnonymous("127.0.0.1", "/pub", server.port()), 2);
    EXPECT_STREQ(login_account, "");
    drop_control_connection();
    server.finish();
    std::vector<std::string> lines = server.lines();
    // Stops the test before the two index accesses below if the login broke off early.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "USER anonymous");
    EXPECT_EQ(lines[1], "PASS tester@example.org");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CWD /pub"), lines.end());
}

TEST_F(ClientTest, LoginNamedAsksThePasswordMasked) {
    Dialogue d;
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    // No Enter follows, so the prompt shows three masked characters and then throws while waiting
    // for the next key.
    platform::push_keys({'p', 'w', '1'});
    EXPECT_THROW(LoginNamed("127.0.0.1", "alice", "", server.port()), platform::NoMoreKeys);
    std::string s = screen();
    EXPECT_NE(s.find("Enter your password :"), std::string::npos) << s;
    EXPECT_NE(s.find("***"), std::string::npos) << s;
    EXPECT_EQ(s.find("pw1"), std::string::npos) << s;

    // Clears the half-typed attempt. The same server can be used again because the password is
    // asked before connecting, so the first attempt never reached it.
    SetUp();
    platform::push_keys(keys_of("pw1"));
    EXPECT_EQ(LoginNamed("127.0.0.1", "alice", "", server.port()), 2);
    drop_control_connection();
    server.finish();
    std::vector<std::string> lines = server.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "USER alice");
    EXPECT_EQ(lines[1], "PASS pw1");
}

TEST_F(ClientTest, EscAtThePasswordPromptConnectsNowhere) {
    Server server([&](Peer& p) { ftptest::serve(p, Dialogue{}); });
    platform::push_keys({'x', ftptest::key_esc});
    EXPECT_EQ(LoginNamed("127.0.0.1", "alice", "", server.port()), ftp_failed);
    EXPECT_STREQ(login_password, "");
    EXPECT_FALSE(control_connection_open());
    // The server is running and could have been reached, so this shows that Esc stopped the login
    // before any connection was tried.
    EXPECT_FALSE(server.connected());
}

TEST_F(ClientTest, OverlongLoginFieldsAreRefusedNotCut) {
    // No server is started in this test: the refusal has to come before any attempt to connect.
    std::string dir(200, 'd');
    EXPECT_EQ(LoginAnonymous("127.0.0.1", dir.c_str(), 21), ftp_failed);
    EXPECT_TRUE(history_has("[-]The directory is too long"));
    std::string user(200, 'u');
    // No keys are queued either. The user name must be checked before the password prompt, which
    // would otherwise throw.
    EXPECT_EQ(LoginNamed("127.0.0.1", user.c_str(), "", 21), ftp_failed);
    EXPECT_FALSE(control_connection_open());
}

TEST_F(ClientTest, LogoffWhenNotConnectedSendsAndAsksNothing) {
    // With this option on, a connected Logoff() asks a question. No key is queued, so asking here
    // would throw instead of returning 2.
    options.save_bookmark_at_logoff = 1;
    EXPECT_EQ(Logoff(), 2);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_TRUE(history().empty());
}

TEST_F(ClientTest, LogoffOffersTheBookmarkAndQuits) {
    Dialogue d;
    Server server([&](Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server), 2);
    options.save_bookmark_at_logoff = 1;
    options.auto_switch_to_control = 1;
    // Set after the login, which leaves the display in mode_control, so that the check below can
    // see Logoff() switch it back.
    display_mode = mode_remote;
    // Throws at the bookmark question with the connection still open, so the second Logoff() below
    // asks again and can finish the job.
    EXPECT_THROW(Logoff(), platform::NoMoreKeys);
    std::string s = screen();
    EXPECT_NE(s.find("Save directory"), std::string::npos) << s;
    EXPECT_NE(s.find("user 127.0.0.1 : "), std::string::npos) << s;
    EXPECT_NE(s.find("as a bookmark?"), std::string::npos) << s;
    EXPECT_EQ(display_mode.load(), mode_control);
    // A single key answers the question; no Enter is needed.
    platform::push_keys({'n'});
    EXPECT_EQ(Logoff(), 2);
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_FALSE(control_connection_open());
    server.finish();
    EXPECT_EQ(verbs(server).back(), "QUIT");
}

} // namespace
