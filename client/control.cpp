#include "client/control.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/history.h"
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

// One byte of the control connection: 1 when read, 0 at the end of the stream, -1 on error.
int recv_byte(int fd, char* c) {
    long n = recv_some(fd, c, 1);
    return n < 0 ? -1 : static_cast<int>(n);
}

// Taken and closed in one step: the transfer watcher may lose the connection too.
void close_socket() {
    int fd = ControlSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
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

// connect, carried on when a signal interrupts it (the connection goes on being made then).
int connect_socket(int fd, const sockaddr_in& sa) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno != EINTR) return -1;
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return -1;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    return 0;
}

} // namespace

bool control_connection_open() {
    return ControlSocket >= 0;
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
    if (connect_socket(fd, sa) != 0) {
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
    for (;;) {
        // One line: leading CR and LF (line ends, blank lines) are passed over; characters
        // beyond what ReplyLine keeps are read and dropped, so the next line starts in step.
        size_t len = 0;
        bool started = false;
        for (;;) {
            char c;
            int r = recv_byte(fd, &c);
            if (r <= 0) {
                lose_connection(_("reading a reply"), r < 0 ? errno : 0);
                ReplyLine[len] = '\0';
                return ftp_lost;
            }
            if (c == '\r' || c == '\n') {
                if (!started) continue;
                // Take the LF of a CR LF now when it is there: a socket closed with unread
                // bytes would reset the connection instead of ending it.
                if (c == '\r') {
                    char lf;
                    if (::recv(fd, &lf, 1, MSG_PEEK | MSG_DONTWAIT) == 1 && lf == '\n')
                        recv_byte(fd, &lf);
                }
                break;
            }
            started = true;
            if (len < sizeof ReplyLine - 1) ReplyLine[len++] = c;
        }
        ReplyLine[len] = '\0';
        AppendControlHistory(ReplyLine);
        debug_log("ReadControlConnection: received [%s]\n", ReplyLine);
        bool more = ReplyLine[0] == ' ' || (len >= 4 && ReplyLine[3] == '-');
        if (!more) return ReplyLine[0] - '0';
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
