/*
 * Exercises the FTP control connection against small scripted servers: each lambda plays the
 * server's side while the test drives the client and compares result codes, ReplyLine, the history
 * and what the server received. The client keeps its state in globals such as Connected,
 * CommandLine, ReplyLine, login_host and options, so loops that open several connections run SetUp
 * again for each. A command is put in CommandLine, written, and then its reply is read. Closing
 * the client's side comes before waiting for a server whose script ends by reading until the
 * client goes.
 */
#include "client/control.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/debuglog.h"

namespace {

using ftptest::ClientTest;
using ftptest::Peer;
using ftptest::Server;

// --- The reply reader, fed exact bytes as the greeting.

struct ReplyCase {
    const char* what;
    std::string bytes;              // sent by the server, then it waits for the client to go
    // The first character of the reply's last line minus '0': "220 ready" gives 2. Nothing checks
    // that it is a digit, so "xyz" gives 'x' - '0'.
    int result;                     // of the first ReadControlConnection
    std::string reply_line;         // ReplyLine afterwards
    // Holds server lines only; the client's own "[-]" and "(-)" lines are filtered out before
    // comparing.
    std::vector<std::string> lines; // history lines the reply left, in order
};

// Test names show what the case is about, not the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.what;
}

// In these cases a line such as "220-a", or one that begins with a blank, keeps the reply open,
// and the first other line ends it whatever its code. So "530 other" closes a reply begun with
// 220, and after "xyz" the line "220 b" is left unread.
std::vector<ReplyCase> reply_cases() {
    return {
        {"multi-line greeting",
         "220-Welcome\r\n text\r\n220 ready\r\n",
         2,
         "220 ready",
         {"220-Welcome", " text", "220 ready"}},
        {"final code not compared with the first",
         "220-first\r\n530 other\r\n",
         5,
         "530 other",
         {"220-first", "530 other"}},
        {"a line without blank or dash ends the reply",
         "220-a\r\nxyz\r\n220 b\r\n",
         'x' - '0',
         "xyz",
         {"220-a", "xyz"}},
        {"a line shorter than four characters ends it",
         "220-a\r\n33\r\n",
         3,
         "33",
         {"220-a", "33"}},
        {"a short line beginning with a blank goes on",
         "220-a\r\n x\r\n220 z\r\n",
         2,
         "220 z",
         {"220-a", " x", "220 z"}},
        {"blank lines and lone line feeds make no lines",
         "\r\n\n\r\n220-a\n\n\r\n\r\r 220 b\n\r\n220 c\r\n",
         2,
         "220 c",
         {"220-a", " 220 b", "220 c"}},
        {"a lone LF ends a line", "220 ok\n", 2, "220 ok", {"220 ok"}},
        {"a lone CR ends a line", "220 ok\r", 2, "220 ok", {"220 ok"}},
        {"control bytes are kept as bytes",
         "220 a\x01\x1b[2Jb\r\n",
         2,
         "220 a\x01\x1b[2Jb",
         {"220 a\x01\x1b[2Jb"}},
    };
}

// Joins the fixture that manages the client's state with the parameter source, so each table row
// becomes a test of its own.
class ReplyReader : public ClientTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyReader, ReadsOneReply) {
    const ReplyCase& c = GetParam();
    Server server([&](Peer& p) {
        p.send(c.bytes);
        // Keeps the connection open after the bytes are sent, so the reader has to find the end of
        // the reply in the bytes themselves and cannot lean on the server closing.
        p.line(); // until the client closes
    });
    EXPECT_EQ(open(server), c.result) << c.what;
    EXPECT_EQ(std::string(ReplyLine), c.reply_line) << c.what;
    std::vector<std::string> replies;
    for (const std::string& l : history())
        if (l.rfind("[-]", 0) != 0 && l.rfind("(-)", 0) != 0) replies.push_back(l);
    EXPECT_EQ(replies, c.lines) << c.what;
    EXPECT_TRUE(control_connection_open());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyReader, ::testing::ValuesIn(reply_cases()));

// ReplyLine keeps the first reply_line_size - 1 characters, leaving room for the NUL. The rest of
// the 10004 must still be consumed up to the line end, otherwise the NOOP would read leftover x's
// as its reply.
TEST_F(ClientTest, AnOverlongLineIsCutAndTheDialogueStaysInStep) {
    const std::string long_text = "220 " + std::string(10000, 'x');
    Server server([&](Peer& p) {
        p.reply(long_text);
        p.expect("NOOP");
        p.reply("200 fine");
        p.line();
    });
    ASSERT_EQ(open(server), 2);
    EXPECT_EQ(std::string(ReplyLine), long_text.substr(0, reply_line_size - 1));
    EXPECT_EQ(SendNoop(), 2);
    EXPECT_STREQ(ReplyLine, "200 fine");
}

// The server going away in the middle of a reply, wherever that is.
TEST_F(ClientTest, ServerClosingMidReplyGives6AndLeavesUnconnected) {
    // The cuts fall before the first byte, between two lines, inside a continuation line and after
    // a single digit.
    for (const char* partial : {"", "220-first line\r\n", "220-first line\r\n 22", "2"}) {
        SetUp();
        // Set by hand so that the check below can see the lost connection clear it.
        Connected = 1;
        Server server([&](Peer& p) { p.send(partial); });
        EXPECT_EQ(open(server), ftp_lost) << "'" << partial << "'";
        EXPECT_EQ(Connected.load(), 0);
        EXPECT_FALSE(control_connection_open());
        EXPECT_TRUE(history_has("[-]Connection closed by the server")) << partial;
        // Nothing left to read from: the next read fails at once, without blocking.
        EXPECT_EQ(ReadControlConnection(), ftp_lost);
    }
}

// --- Commands.

class DebugLog : public ClientTest {
  protected:
    // The base set-up comes first and debugging is switched on after it, so the options this test
    // needs are the last ones written.
    void SetUp() override {
        ClientTest::SetUp();
        options.debug = 1;
        ASSERT_TRUE(open_debug_log(path.c_str()));
    }
    // Undoes SetUp in reverse: logging is switched off before its file is closed, and the base
    // class goes last.
    void TearDown() override {
        options.debug = 0;
        close_debug_log();
        ClientTest::TearDown();
    }
    // Opens the file anew on each call, so it returns what has been written up to that moment.
    std::string log() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Must be declared before path: members are initialised in order of declaration, and path is
    // built from this directory.
    unit::TempDir tmp{"zelk-control"};
    const std::string path = tmp / "zelk.dbg";
};

TEST_F(DebugLog, SecretsNeverReachTheHistoryOrTheDebugLogInClear) {
    // Both commands that carry a secret, in upper and lower or mixed case, since masking must not
    // depend on how the verb is typed.
    const char* commands[] = {"PASS s3cret-1", "pass s3cret-2", "ACCT s3cret-3", "Acct s3cret-4"};
    Server server([&](Peer& p) {
        p.reply("220 hi");
        for (int i = 0; i < 4; ++i) {
            p.line();
            p.reply("230 ok");
        }
        p.line();
    });
    ASSERT_EQ(open(server), 2);
    for (const char* c : commands) {
        // The text goes in as an argument of "%s", so a percent sign in a password would not be
        // taken for a format.
        ASSERT_TRUE(set_command("%s", c));
        ASSERT_EQ(WriteControlConnection(), 0);
        EXPECT_EQ(ReadControlConnection(), 2);
    }
    // The server's script ends by waiting for a line, so the client has to close before finish()
    // can see it through.
    drop_control_connection();
    server.finish();
    // The server got them whole; nobody else did.
    std::vector<std::string> got = server.lines();
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], commands[i]);
    std::vector<std::string> sent;
    for (const std::string& l : history())
        if (l.rfind("(-)", 0) == 0) sent.push_back(l);
    // The verb stays as typed and the argument becomes a single star, which gives away neither the
    // text nor its length.
    EXPECT_EQ(sent, (std::vector<std::string>{"(-)PASS *", "(-)pass *", "(-)ACCT *", "(-)Acct *"}));
    std::string text = log();
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    // Shows that the log did record the commands, as an empty file would pass the check before it.
    EXPECT_NE(text.find("sending line [PASS *\r\n]..."), std::string::npos) << text;
}

// A command that would not go out whole goes nowhere: one holding a line end (it would end
// early and start another) or one longer than the command line (it would be cut). The
// longest that fits goes whole, and the dialogue stays in step after each refusal.
TEST_F(ClientTest, CommandsThatCannotGoOutWholeAreNotSent) {
    // "SITE " takes 5 characters, so the text is exactly command_text_max long, the largest that
    // may go out.
    const std::string longest = "SITE " + std::string(command_text_max - 5, 'x');
    const char* line_end = "[-]Command holding a line end, not sent";
    // The limit is spelled out as a number, so this text has to change along with
    // command_text_max.
    const char* too_long = "[-]Command longer than 1025 characters, not sent";
    // The lengths are one character over the limit, then the full size of the command buffer with
    // no room left for CR LF and NUL, then far beyond both.
    struct Case {
        std::string text;
        const char* notice;
    } cases[] = {
        {"DELE a\r\nDELE b", line_end},
        {"MKD x\n", line_end},
        {"SITE " + std::string(command_text_max - 4, 'y'), too_long},
        {"SITE " + std::string(command_line_size - 5, 'y'), too_long},
        {"SITE " + std::string(5000, 'y'), too_long},
    };
    // The script knows only SITE and NOOP, so a refused command that leaked out, even in part,
    // would arrive where NOOP is expected.
    Server server([&](Peer& p) {
        p.reply("220 hi");
        p.expect("SITE");
        p.reply("200 ok");
        p.expect("NOOP");
        p.reply("200 ok");
        p.line();
    });
    ASSERT_EQ(open(server), 2);
    Connected = 1;
    EXPECT_EQ(SendCommand(longest.c_str()), 2);
    for (const Case& c : cases) {
        EXPECT_EQ(SendCommand(c.text.c_str()), ftp_failed) << c.text.size();
        EXPECT_TRUE(history_has(c.notice)) << c.text.size();
        // A refusal is not a lost connection: the session stays up and the next command can be
        // sent.
        EXPECT_EQ(Connected.load(), 1);
    }
    // Only refused commands contain y's, so this shows that their text stays out of the history as
    // well.
    EXPECT_FALSE(history_has("yyyy"));
    EXPECT_EQ(SendNoop(), 2);
    drop_control_connection();
    server.finish();
    EXPECT_EQ(server.lines(), (std::vector<std::string>{longest, "NOOP"}));
    EXPECT_EQ(server.errors(), std::vector<std::string>{});
}

// Every command line, formatted or built around a name, comes from one builder: what it
// refuses never reaches the server, and what it builds always ends in one CR LF.
TEST(CommandLine, TheBuilderRefusesLineEndsAndWhatDoesNotFit) {
    // out_size counts the text, CR LF and the NUL: "NOOP" needs 4 + 2 + 1 = 7 bytes and fails with
    // 6, while empty text needs 3. The case with a NUL passes its length of 8, because the string
    // constructor would otherwise stop at that NUL.
    struct Case {
        std::string text;
        size_t out_size;
        command_fault fault;
    } cases[] = {
        {"NOOP", 16, command_fault::none},
        {"", 3, command_fault::none},
        {"NOOP", 7, command_fault::none}, // the text, CR LF and the NUL exactly
        {"NOOP", 6, command_fault::too_long},
        {std::string(command_text_max, 'x'), command_line_size, command_fault::none},
        {std::string(command_text_max + 1, 'x'), 4096, command_fault::too_long},
        {"DELE a\r\nDELE b", 64, command_fault::line_end},
        {"MKD x\n", 64, command_fault::line_end},
        {"RETR a\rb", 64, command_fault::line_end},
        {std::string("RETR a\0b", 8), 64, command_fault::line_end}, // a NUL would cut the line
    };
    for (const Case& c : cases) {
        // Filled with '#' so that a missing terminator, or a refusal that leaves the buffer alone,
        // shows in the comparison.
        std::string out(c.out_size, '#');
        EXPECT_EQ(build_command_line(c.text, out.data(), out.size()), c.fault)
            << c.text.size() << " into " << c.out_size;
        if (c.fault == command_fault::none) {
            EXPECT_EQ(std::string(out.c_str()), c.text + "\r\n");
        } else {
            // A refused command leaves an empty string, so a caller that went on regardless would
            // hold no partial command.
            EXPECT_EQ(out[0], '\0');
        }
    }
}

TEST_F(ClientTest, WriteAfterTheConnectionDroppedShowsConnectionLost) {
    Server server([&](Peer& p) {
        p.reply("220 hi");
        p.reset(); // so that our next send fails for certain
    });
    ASSERT_EQ(open(server), 2);
    server.finish();
    Connected = 1;
    pollfd pf{ControlSocket, POLLIN, 0};
    // Waits up to five seconds for the reset to arrive at our socket. Without it, the send could
    // still succeed on a connection not yet known to be dead.
    ASSERT_GT(::poll(&pf, 1, 5000), 0);
    // The box waits for a key: it shows while the key queue is empty.
    EXPECT_THROW(SendCommand("STAT"), platform::NoMoreKeys);
    EXPECT_NE(screen().find("Connection lost."), std::string::npos) << screen();
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_FALSE(control_connection_open());
    EXPECT_TRUE(history_has("[-]Connection lost while sending a command"));
    // With Enter queued the box can be dismissed, so this time the call returns its failure
    // instead of throwing.
    platform::push_keys({ftptest::key_enter});
    EXPECT_EQ(SendCommand("STAT"), ftp_failed);
}

TEST_F(ClientTest, TelnetInterruptThenAborSendsSynchAsUrgentData) {
    Server server([&](Peer& p) {
        p.reply("220 hi");
        // The interrupt bytes hold no line end, so they arrive as the beginning of the same line
        // as ABOR.
        p.line(); // the interrupt bytes and ABOR, up to its line end
        p.reply("426 Transfer aborted");
        p.reply("226 Abort successful");
        p.line();
    });
    ASSERT_EQ(open(server), 2);
    EXPECT_EQ(TelnetInterrupt(), 0);
    // Fills the global command buffer directly, so the CR LF has to be given here.
    std::snprintf(CommandLine, sizeof CommandLine, "ABOR\r\n");
    ASSERT_EQ(WriteControlConnection(), 0);
    // The server answers an abort twice, once for the transfer and once for the ABOR, and each
    // read takes exactly one reply: 426 gives 4, then 226 gives 2.
    EXPECT_EQ(ReadControlConnection(), 4);
    EXPECT_EQ(ReadControlConnection(), 2);
    drop_control_connection();
    server.finish();
    // These are Telnet's IAC IP IAC DM. The literal is split because a hex escape takes in all the
    // hex digits after it, and the A and B of ABOR would be read as part of \xF2.
    EXPECT_EQ(server.bytes(), std::string("\xFF\xF4\xFF\xF2"
                                          "ABOR\r\n"));
    // The urgent byte is the DM: the mark stands right before it.
    std::vector<size_t> marks = server.urgent_marks();
    // Stops the test before front() is called on an empty vector. The expected mark is 3 because
    // three bytes, FF F4 FF, go before the DM.
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front(), 3u);
    EXPECT_TRUE(history_has("(-)ABOR"));
}

TEST_F(ClientTest, CloseSendsQuitAndResets) {
    Server server([&](Peer& p) {
        p.reply("220 hi");
        p.expect("QUIT");
        p.reply("221 bye");
        p.line();
    });
    ASSERT_EQ(open(server), 2);
    Connected = 1;
    EXPECT_EQ(CloseControlConnection(), 0);
    EXPECT_FALSE(control_connection_open());
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_TRUE(history_has("[-]Closing control connection"));
    server.finish();
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"QUIT"}));
    EXPECT_EQ(server.errors(), std::vector<std::string>{});
}

// --- Opening the connection: how the host text is looked up, and the notices.

// The look-ups below go through the hosts file, which the tests cannot set up: what they
// need of it is checked first, and a missing entry fails with a message that names it.
std::string name_of(const char* dotted) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ftptest::ip(dotted);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, name, sizeof name, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return "";
    return name;
}

// Checks both directions, address to name and name to address, and returns an empty string when
// the machine suits the test, otherwise the message to fail with.
std::string localhost_fault() {
    if (name_of("127.0.0.1") != "localhost")
        return "the hosts file (/etc/hosts) must name 127.0.0.1 \"localhost\" first (a line "
               "\"127.0.0.1 localhost\"); it names it \"" +
               name_of("127.0.0.1") + "\"";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // The order of the conditions matters: result and its canonical name are tested for null
    // before they are read. The outcome is kept as a bool, so the list can be freed before it is
    // used.
    bool found = getaddrinfo("localhost", nullptr, &hints, &result) == 0 && result != nullptr &&
                 result->ai_canonname != nullptr &&
                 std::string(result->ai_canonname) == "localhost" &&
                 reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr ==
                     ftptest::ip("127.0.0.1");
    if (result != nullptr) freeaddrinfo(result);
    if (!found)
        return "the hosts file (/etc/hosts) must give \"localhost\" the address 127.0.0.1 "
               "first (a line \"127.0.0.1 localhost\")";
    return "";
}

std::string unnamed_address_fault() {
    if (!name_of("127.0.0.9").empty())
        return "the hosts file (/etc/hosts) must give 127.0.0.9 no name; it names it \"" +
               name_of("127.0.0.9") + "\"";
    return "";
}

struct HostCase {
    const char* host;
    bool connects;
    // Prefixes, because the port in "Connected to port " differs from run to run.
    std::vector<std::string> notices; // "[-]" lines expected, in order (a prefix each)
};

TEST_F(ClientTest, HostLookupAndNotices) {
    if (std::string fault = localhost_fault(); !fault.empty()) FAIL() << fault;
    // The .invalid domain is reserved and never resolves, so the failing cases do not depend on
    // the network. The address with leading blanks must connect, while its notice shows the text
    // as it was given.
    const HostCase cases[] = {
        {"127.0.0.1",
         true,
         {"[-] ", "[-]Looking up \"127.0.0.1\"", "[-]Found \"localhost\"",
          "[-]Connected to port "}},
        {"   127.0.0.1",
         true,
         {"[-] ", "[-]Looking up \"   127.0.0.1\"", "[-]Found \"", "[-]Connected to port "}},
        {"localhost",
         true,
         {"[-] ", "[-]Looking up \"localhost\"", "[-]Found \"localhost\"",
          "[-]Connected to port "}},
        // Begins with a digit but is no dotted address: looked up as a name.
        {"1st.no-such-host.invalid",
         false,
         {"[-] ", "[-]Looking up \"1st.no-such-host.invalid\"",
          "[-]Cannot resolve \"1st.no-such-host.invalid\""}},
        {"no-such-host.invalid",
         false,
         {"[-] ", "[-]Looking up \"no-such-host.invalid\"",
          "[-]Cannot resolve \"no-such-host.invalid\""}},
    };
    for (const HostCase& c : cases) {
        // Each host starts from a fresh state, so the notices collected below belong to this case
        // alone.
        SetUp();
        Server server([](Peer& p) {
            p.reply("220 hi");
            p.line();
        });
        std::snprintf(login_host, sizeof login_host, "%s", c.host);
        int r = OpenControlConnection(server.port());
        EXPECT_EQ(r, c.connects ? 2 : ftp_failed) << c.host;
        EXPECT_EQ(control_connection_open(), c.connects) << c.host;
        std::vector<std::string> notices;
        for (const std::string& l : history())
            if (l.rfind("[-]", 0) == 0) notices.push_back(l);
        // Must stop the case on a mismatch, as the loop below indexes both lists with the same i.
        ASSERT_EQ(notices.size(), c.notices.size()) << c.host;
        for (size_t i = 0; i < notices.size(); ++i)
            EXPECT_EQ(notices[i].rfind(c.notices[i], 0), 0u) << notices[i];
        // Ends the server's wait for a line before the server goes out of scope at the end of the
        // iteration.
        drop_control_connection();
    }
}

TEST_F(ClientTest, AnAddressWithoutANameIsUsedAfterTheNotice) {
    if (std::string fault = unnamed_address_fault(); !fault.empty()) FAIL() << fault;
    uint16_t port = 0;
    // The socket is listening before the thread starts, so the client can connect even if the
    // thread has not reached accept yet.
    int fd = ftptest::listen_on("127.0.0.9", &port);
    ASSERT_GE(fd, 0);
    std::snprintf(login_host, sizeof login_host, "127.0.0.9");
    // Runs beside the test because OpenControlConnection does not return until the greeting has
    // been read. The recv keeps the connection open until the client closes it.
    std::thread greeter([&] {
        int c = ::accept(fd, nullptr, nullptr);
        ::send(c, "220 hi\r\n", 8, MSG_NOSIGNAL);
        char b;
        ::recv(c, &b, 1, 0);
        ::close(c);
    });
    EXPECT_EQ(OpenControlConnection(port), 2);
    EXPECT_TRUE(history_has("[-]Cannot resolve \"127.0.0.9\", trying by IP number"));
    EXPECT_EQ(ServerAddress, ftptest::ip("127.0.0.9"));
    // Must come before the join: the greeter sits in recv until this side closes, and the join
    // would wait for it forever.
    drop_control_connection();
    greeter.join();
    ::close(fd);
}

TEST_F(ClientTest, RefusedConnectionAndUnresolvableFirewall) {
    uint16_t port = 0;
    // Listening for a moment obtains a port number that was free, and closing it again makes a
    // connection to that port be refused.
    int fd = ftptest::listen_on("127.0.0.1", &port);
    ::close(fd); // nothing listens there any more
    std::snprintf(login_host, sizeof login_host, "127.0.0.1");
    Connected = 1;
    EXPECT_EQ(OpenControlConnection(port), ftp_failed);
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_FALSE(control_connection_open());
    char expected[64];
    std::snprintf(expected, sizeof expected, "[-]Failed to connect to port %u", port);
    EXPECT_TRUE(history_has(expected));

    // With the firewall on, the name looked up is the proxy's and not login_host, as the notice
    // shows.
    options.firewalling = 1;
    std::snprintf(options.proxy_server, sizeof options.proxy_server, "fw.no-such-host.invalid");
    EXPECT_EQ(OpenControlConnection(port), ftp_failed);
    EXPECT_TRUE(history_has("[-]Cannot resolve \"fw.no-such-host.invalid\""));

    EXPECT_EQ(OpenControlConnection(port), ftp_failed);
    // With the firewall still on, an empty host must end in the same plain failure as the
    // unresolvable proxy did.
    login_host[0] = '\0';
    EXPECT_EQ(OpenControlConnection(port), ftp_failed);
}

} // namespace
