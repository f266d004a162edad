#include "client/control.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/control_reply.h"
#include "client/history.h"
#include "client/server_wait.h"
#include "client/session.h"
#include "client/sockets.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/text.h"

std::atomic<int> ControlSocket{-1};
uint32_t ServerAddress = 0;
char ReplyLine[reply_line_size];
char CommandLine[command_line_size];

namespace {

// What came on the control connection and was not read yet: replies are read through it,
// a piece at a time instead of a byte per call. Used by whoever owns the connection.
char received[16384];
size_t received_from = 0;
size_t received_to = 0;

// A bound in whole seconds for the notices, rounded up (a shortened bound is never 0 s).
int wait_seconds(int32_t ms) {
    return static_cast<int>((ms + 999) / 1000);
}

// Taken and closed in one step: the transfer watcher may lose the connection too. What was
// received on it goes with it.
void close_socket() {
    int fd = ControlSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
    received_from = received_to = 0;
}

// CR and LF between replies make no lines: passed over, so that bytes still buffered are
// always the start of something the server said.
void skip_line_ends() {
    while (received_from < received_to &&
           (received[received_from] == '\r' || received[received_from] == '\n'))
        ++received_from;
}

// Receives what has come, waiting for it at most the bound: the bytes, 0 at the end of the
// stream, -1 on an error, or -2 when the wait ended first (*why says how).
long receive_more(int fd, wait_result* why) {
    *why = wait_for_server(fd, POLLIN, idle_wait_ms());
    if (*why != wait_result::ready) return -2;
    long n = recv_some(fd, received, sizeof received);
    if (n > 0) {
        received_from = 0;
        received_to = static_cast<size_t>(n);
    }
    return n;
}

// The server went away (or the network did) while we read or wrote: nothing more can be
// said on this connection, so it is closed and the client is no longer connected.
void lose_connection(const char* what, int err) {
    if (err != 0)
        ControlHistoryPrintf(_("[-]Connection lost while %s: %s"), what, std::strerror(err));
    else
        ControlHistoryPrintf(_("[-]Connection closed by the server while %s"), what);
    close_socket();
    reset_connection_state();
}

// First IPv4 address of a name; the canonical name goes to official (may be null).
bool resolve_name(const char* name, uint32_t* address, char* official, size_t official_size) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return false;
    bool found = false;
    for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) continue;
        *address = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        if (official != nullptr)
            std::snprintf(official, official_size, "%s",
                          result->ai_canonname != nullptr ? result->ai_canonname : name);
        found = true;
        break;
    }
    freeaddrinfo(result);
    return found;
}

// The host's name for an address, when the resolver knows one.
bool reverse_lookup(uint32_t address, char* name, size_t size) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    return getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, name,
                       static_cast<socklen_t>(size), nullptr, 0, NI_NAMEREQD) == 0;
}

// connect within the connect bound, the keyboard read meanwhile: ready when connected,
// else how the wait ended (ready with *failed set when the connection was refused).
wait_result connect_socket(int fd, const sockaddr_in& sa, bool* failed) {
    *failed = true;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return wait_result::ready;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return wait_result::ready;
        wait_result w = wait_for_server(fd, POLLOUT, connect_wait_ms());
        if (w != wait_result::ready) return w;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return wait_result::ready;
    }
    *failed = fcntl(fd, F_SETFL, flags) < 0;
    return wait_result::ready;
}

} // namespace

bool control_connection_open() {
    return ControlSocket >= 0;
}

size_t control_bytes_buffered() {
    return received_to - received_from;
}

void give_up_waiting(wait_result why, const char* what) {
    if (why == wait_result::cancelled)
        ControlHistoryPrintf(_("[-]Esc: stopped waiting for the server while %s; connection "
                               "closed"),
                             what);
    else
        ControlHistoryPrintf(_("[-]Nothing from the server for %d s while %s; connection closed"),
                             wait_seconds(idle_wait_ms()), what);
    close_socket();
    reset_connection_state();
}

void drop_control_connection() {
    close_socket();
}

command_fault build_command_line(std::string_view text, char* out, size_t out_size) {
    if (out_size > 0) out[0] = '\0';
    if (text.size() > static_cast<size_t>(command_text_max) || text.size() + 3 > out_size)
        return command_fault::too_long;
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return command_fault::line_end;
    std::memcpy(out, text.data(), text.size());
    std::memcpy(out + text.size(), "\r\n", 3);
    return command_fault::none;
}

bool set_command(const char* format, ...) {
    char text[command_text_max + 1];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The notices never show the text: it may hold a password.
    command_fault fault =
        n < 0 || n > command_text_max
            ? command_fault::too_long
            : build_command_line({text, static_cast<size_t>(n)}, CommandLine, sizeof CommandLine);
    switch (fault) {
    case command_fault::none: return true;
    case command_fault::too_long:
        ControlHistoryPrintf(_("[-]Command longer than %d characters, not sent"), command_text_max);
        return false;
    case command_fault::line_end:
        ControlHistoryPrintf(_("[-]Command holding a line end, not sent"));
        return false;
    }
    return false;
}

int OpenControlConnection(int port) {
    if (login_host[0] == '\0') return ftp_failed;
    close_socket(); // a connection left from before would only leak

    if (options.firewalling != 0) {
        char proxy[sizeof options.proxy_server + 1];
        copy_text(proxy, sizeof proxy, option_text(options.proxy_server));
        if (!resolve_name(proxy, &ServerAddress, nullptr, 0)) {
            ControlHistoryPrintf(_("[-]Cannot resolve \"%s\""), proxy);
            Connected = 0;
            return ftp_failed;
        }
    } else {
        ControlHistoryPrintf("[-] ");
        ControlHistoryPrintf(_("[-]Looking up \"%s\""), login_host);
        const char* host = login_host;
        while (*host == ' ') ++host;
        char official[NI_MAXHOST];
        in_addr numeric{};
        // Only a whole, valid dotted address is taken as one; anything else is a name.
        if (inet_pton(AF_INET, host, &numeric) == 1) {
            ServerAddress = numeric.s_addr;
            if (reverse_lookup(numeric.s_addr, official, sizeof official))
                ControlHistoryPrintf(_("[-]Found \"%s\""), official);
            else
                ControlHistoryPrintf(_("[-]Cannot resolve \"%s\", trying by IP number"),
                                     login_host);
        } else if (resolve_name(login_host, &ServerAddress, official, sizeof official)) {
            ControlHistoryPrintf(_("[-]Found \"%s\""), official);
        } else {
            ControlHistoryPrintf(_("[-]Cannot resolve \"%s\""), login_host);
            Connected = 0;
            return ftp_failed;
        }
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ControlHistoryPrintf(_("[-]Cannot obtain socket, giving up"));
        Connected = 0;
        return ftp_failed;
    }
    ControlSocket = fd;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = ServerAddress;
    bool refused = false;
    wait_result w = connect_socket(fd, sa, &refused);
    if (w != wait_result::ready || refused) {
        if (w == wait_result::cancelled)
            ControlHistoryPrintf(_("[-]Esc: connecting to port %u given up"),
                                 static_cast<unsigned>(port));
        else if (w == wait_result::timed_out)
            ControlHistoryPrintf(_("[-]No connection to port %u within %d s"),
                                 static_cast<unsigned>(port), wait_seconds(connect_wait_ms()));
        else
            ControlHistoryPrintf(_("[-]Failed to connect to port %u"), static_cast<unsigned>(port));
        close_socket();
        Connected = 0;
        return ftp_failed;
    }
    ControlHistoryPrintf(_("[-]Connected to port %u"), static_cast<unsigned>(port));

    sockaddr_in own{};
    socklen_t own_len = sizeof own;
    // PORT asks the control socket for its own address each time (data_local_address).
    int rc = getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_len);
    if (rc != 0) {
        debug_log("getsockname failed ?! %d\n", rc);
    } else {
        char text[INET_ADDRSTRLEN];
        dotted(own.sin_addr.s_addr, text, sizeof text);
        debug_log("local host is %s\n", text);
    }
    int one = 1;
    rc = setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    debug_log("setsockopt(OOBINLINE) returned %d\n", rc);
    rc = setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    debug_log("setsockopt(KEEPALIVE) returned %d\n", rc);

    return ReadControlConnection();
}

int ReadControlConnection() {
    debug_log("ReadControlConnection\n");
    const int fd = ControlSocket;
    if (fd < 0) return ftp_lost;
    reply_reader reader{ReplyLine, sizeof ReplyLine};
    ReplyLine[0] = '\0';
    for (;;) {
        if (received_from == received_to) {
            wait_result why = wait_result::ready;
            long n = receive_more(fd, &why);
            if (n <= 0) {
                ReplyLine[reader.length] = '\0';
                if (n == -2)
                    give_up_waiting(why, _("waiting for a reply"));
                else
                    lose_connection(_("reading a reply"), n < 0 ? errno : 0);
                return ftp_lost;
            }
        }
        size_t used = 0;
        reply_step step =
            reply_take(reader, received + received_from, received_to - received_from, &used);
        received_from += used;
        if (step == reply_step::more) continue;
        // A flood of lines is drawn once per piece received, not once per line: the view is
        // current whenever the reader waits or the reply is complete.
        append_history_line(ReplyLine, step == reply_step::reply || received_from == received_to);
        debug_log("ReadControlConnection: received [%s]\n", ReplyLine);
        if (step == reply_step::reply) {
            // The LF of a CR LF is taken now when it has come: a socket closed with unread
            // bytes would reset the connection instead of ending it.
            if (received_from < received_to) {
                skip_line_ends();
            } else if (received[received_from - 1] == '\r') {
                ssize_t n = ::recv(fd, received, sizeof received, MSG_DONTWAIT);
                if (n > 0) {
                    received_from = 0;
                    received_to = static_cast<size_t>(n);
                    skip_line_ends();
                }
            }
            return reply_class(ReplyLine);
        }
    }
}

int WriteControlConnection() {
    bool secret =
        starts_with_nocase(CommandLine, "PASS ") || starts_with_nocase(CommandLine, "ACCT ");
    if (secret)
        debug_log("WriteControlConnection - sending line [%.4s *\r\n]...", CommandLine);
    else
        debug_log("WriteControlConnection - sending line [%s]...", CommandLine);
    const int fd = ControlSocket;
    if (fd < 0) {
        reset_connection_state();
        return 1;
    }
    if (send_all(fd, CommandLine, std::strlen(CommandLine)) < 0) {
        lose_connection(_("sending a command"), errno);
        return 1;
    }
    char* cr = std::strchr(CommandLine, '\r');
    if (cr != nullptr) *cr = '\0';
    // The history stores PASS and ACCT lines with an asterisk for the argument.
    char line[command_line_size + 3];
    std::snprintf(line, sizeof line, "(-)%s", CommandLine);
    AppendControlHistory(line);
    return 0;
}

int CloseControlConnection() {
    std::snprintf(CommandLine, sizeof CommandLine, "QUIT\r\n");
    if (WriteControlConnection() == 0) ReadControlConnection();
    ControlHistoryPrintf(_("[-]Closing control connection"));
    close_socket();
    reset_connection_state();
    debug_log("Closing control connection\n");
    return 0;
}

int SendNoop() {
    std::snprintf(CommandLine, sizeof CommandLine, "NOOP\r\n");
    if (WriteControlConnection() != 0) {
        message_box(box_warn | box_ok, "%s", _(" Connection lost. "));
        Connected = 0;
        reset_connection_state();
        return ftp_failed;
    }
    return ReadControlConnection();
}

int SendCommand(const char* text) {
    if (!set_command("%s", text)) return ftp_failed;
    if (WriteControlConnection() != 0) return SendNoop();
    return ReadControlConnection();
}

int TelnetInterrupt() {
    static const char interrupt[2] = {'\xFF', '\xF4'}; // IAC IP
    static const char synch[2] = {'\xFF', '\xF2'};     // IAC DM, sent urgent
    const int fd = ControlSocket;
    if (fd < 0) return 1;
    long rc = send_all(fd, interrupt, sizeof interrupt);
    debug_log("write/TelnetInterrupt returned %ld\n", rc);
    rc = send_all(fd, synch, sizeof synch, MSG_OOB);
    debug_log("send/TelnetInterrupt returned %ld\n", rc);
    return rc == 2 ? 0 : 1;
}
