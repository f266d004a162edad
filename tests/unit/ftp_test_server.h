// A scripted FTP server for the unit tests of the FTP dialogue. It listens on a free port
// of 127.0.0.1, accepts one control connection on its own thread and runs the test's script
// against it: the script sends exact reply bytes, reads the client's lines, opens passive
// listeners or connects to the PORT address (from any source address of 127/8), and closes
// whatever it likes whenever it likes. Every received line and byte is recorded.
//
// Sockets time out after a few seconds, so a script that waits for something the client
// never sends ends (with an error noted) instead of hanging the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ftptest {

constexpr int io_timeout_seconds = 10;

inline void set_timeouts(int fd) {
    timeval tv{io_timeout_seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

inline uint32_t ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// A listening socket on ip:0 (any 127/8 address works on Linux); -1 on failure.
inline int listen_on(const char* address, uint16_t* port, int backlog = 4) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Whether a connection is waiting on a listening socket, looked at without blocking.
inline bool connection_pending(int listen_fd, int wait_ms = 0) {
    pollfd p{listen_fd, POLLIN, 0};
    return ::poll(&p, 1, wait_ms) > 0;
}

inline std::string upper_verb(const std::string& line) {
    std::string verb = line.substr(0, line.find(' '));
    for (char& c : verb)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return verb;
}

inline std::string argument_of(const std::string& line) {
    size_t sp = line.find(' ');
    return sp == std::string::npos ? std::string() : line.substr(sp + 1);
}

// The server side of one control connection, as the script sees it.
class Peer {
  public:
    // Raw bytes on the control connection.
    void send(const std::string& bytes) {
        size_t done = 0;
        while (control_ >= 0 && done < bytes.size()) {
            ssize_t n = ::send(control_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                note("send failed");
                return;
            }
            done += static_cast<size_t>(n);
        }
    }
    // One reply line with CR LF behind it.
    void reply(const std::string& text) { send(text + "\r\n"); }

    // The next line the client sent, without its CR LF; "" and eof() at the end of the
    // stream or on a time-out. With oob_mark, whether the urgent mark was met in the line.
    std::string line() {
        std::string out;
        for (;;) {
            if (control_ < 0) {
                eof_ = true;
                return out;
            }
            if (sockatmark(control_) == 1) {
                std::lock_guard<std::mutex> hold(lock_);
                marks_.push_back(bytes_.size());
            }
            char c;
            ssize_t n = ::recv(control_, &c, 1, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) note(std::string("control read failed: ") + std::strerror(errno));
                eof_ = true;
                return out;
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                bytes_.push_back(c);
            }
            if (c == '\n') {
                if (!out.empty() && out.back() == '\r') out.pop_back();
                std::lock_guard<std::mutex> hold(lock_);
                lines_.push_back(out);
                return out;
            }
            out.push_back(c);
        }
    }
    // Reads a line and notes an error unless its verb is the one expected; the line.
    std::string expect(const std::string& verb) {
        std::string l = line();
        if (upper_verb(l) != verb) note("expected " + verb + ", got '" + l + "'");
        return l;
    }
    bool eof() const { return eof_; }

    // Closes the control connection with a reset instead of an orderly end.
    void reset() {
        linger hard{1, 0};
        if (control_ >= 0) setsockopt(control_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close();
    }
    // Closes the control connection (the client sees the end of the stream).
    void close() {
        std::lock_guard<std::mutex> hold(fd_lock_);
        if (control_ >= 0) ::close(control_);
        control_ = -1;
    }

    // Passive mode: a listener on address; the 227 reply that names it (as reply_address,
    // which may differ to test the client's check).
    uint16_t pasv_listen(const char* address = "127.0.0.1") {
        close_pasv();
        uint16_t port = 0;
        pasv_fd_ = listen_on(address, &port);
        if (pasv_fd_ < 0) note("pasv listen failed");
        return port;
    }
    static std::string pasv_reply(const char* address, uint16_t port) {
        unsigned a[4] = {0, 0, 0, 0};
        std::sscanf(address, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
        char text[128];
        std::snprintf(text, sizeof text, "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", a[0],
                      a[1], a[2], a[3], port >> 8, port & 255);
        return text;
    }
    // Accepts the client's data connection on the passive listener; false on time-out.
    bool accept_data() {
        close_data();
        bool pending = false;
        for (int waited = 0; pasv_fd_ >= 0 && !stopping_ && waited < io_timeout_seconds * 1000;
             waited += 50)
            if ((pending = connection_pending(pasv_fd_, 50))) break;
        if (!pending) {
            note("no data connection to accept");
            return false;
        }
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        data_ = ::accept(pasv_fd_, reinterpret_cast<sockaddr*>(&peer), &len);
        if (data_ >= 0) set_timeouts(data_);
        return data_ >= 0;
    }

    // Whether the last data set-up was PASV (a listener is open) rather than PORT.
    bool passive() const { return pasv_fd_ >= 0; }

    // Active mode: takes the address of a PORT line ("PORT h1,h2,h3,h4,p1,p2").
    bool take_port(const std::string& line) {
        close_pasv();
        unsigned v[6];
        if (std::sscanf(argument_of(line).c_str(), "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5]) != 6) {
            note("malformed PORT: " + line);
            return false;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
        port_host_ = text;
        port_port_ = static_cast<uint16_t>(v[4] * 256 + v[5]);
        return true;
    }
    const std::string& port_host() const { return port_host_; }
    uint16_t port_port() const { return port_port_; }
    // Connects to the PORT address from a socket bound to from (another 127/8 address
    // plays a third party); false when the connection cannot be made.
    bool connect_data(const char* from = "127.0.0.1") {
        close_data();
        data_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        src.sin_addr.s_addr = ip(from);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_addr.s_addr = ip(port_host_.c_str());
        dst.sin_port = htons(port_port_);
        if (data_ < 0 || ::bind(data_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            ::connect(data_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
            note("data connect failed");
            close_data();
            return false;
        }
        set_timeouts(data_);
        return true;
    }

    // Sends on the data connection; false when the client closed it.
    bool send_data(const std::string& bytes) {
        size_t done = 0;
        while (data_ >= 0 && done < bytes.size()) {
            ssize_t n = ::send(data_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return data_ >= 0;
    }
    // Everything the client sends on the data connection, until it closes it.
    std::string recv_data() {
        std::string out;
        char buf[4096];
        for (;;) {
            if (data_ < 0) return out;
            ssize_t n = ::recv(data_, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    // Whether bytes (or the end of the stream) wait on the data connection, looked at for up
    // to wait_ms.
    bool data_pending(int wait_ms) {
        pollfd p{data_.load(), POLLIN, 0};
        return data_ >= 0 && ::poll(&p, 1, wait_ms) > 0;
    }
    // Whether the client closed the data connection (end of stream within the time-out).
    bool data_closed_by_client() {
        char c;
        return data_ < 0 || ::recv(data_, &c, 1, 0) == 0;
    }
    // Closes the data connection with a reset instead of an orderly end.
    void reset_data() {
        linger hard{1, 0};
        if (data_ >= 0) setsockopt(data_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close_data();
    }
    void close_data() {
        std::lock_guard<std::mutex> hold(fd_lock_);
        if (data_ >= 0) ::close(data_);
        data_ = -1;
    }
    void close_pasv() {
        if (pasv_fd_ >= 0) ::close(pasv_fd_);
        pasv_fd_ = -1;
    }

    // Something the script expected did not happen.
    void note(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock_);
        errors_.push_back(what);
    }

    ~Peer() {
        close_data();
        close_pasv();
        close();
    }

    // Wakes a script blocked on any of its sockets, so that it ends soon.
    void stop() {
        std::lock_guard<std::mutex> hold(fd_lock_);
        stopping_ = true;
        for (int fd : {control_.load(), data_.load()})
            if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }

  private:
    friend class Server;
    // Descriptors are atomic: stop() reads them from the test's thread.
    std::atomic<int> control_{-1};
    std::atomic<int> data_{-1};
    std::atomic<int> pasv_fd_{-1};
    std::atomic<bool> stopping_{false};
    std::mutex fd_lock_; // a descriptor is never shut down after it was closed
    bool eof_ = false;
    std::string port_host_;
    uint16_t port_port_ = 0;
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::string bytes_;
    std::vector<size_t> marks_;
    std::vector<std::string> errors_;
};

using Script = std::function<void(Peer&)>;

// One server for one control connection: the script runs on its own thread once the
// client has connected; when it returns, the connection is closed.
class Server {
  public:
    explicit Server(Script script) : script_(std::move(script)) {
        listen_fd_ = listen_on("127.0.0.1", &port_);
        thread_ = std::thread([this] { run(); });
    }
    ~Server() {
        stopping_ = true;
        if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
        peer_.stop();
        finish();
        if (listen_fd_ >= 0) ::close(listen_fd_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port() const { return port_; }
    // Waits until the script has run to its end.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    // What the client sent: its lines (without CR LF) and every byte; positions in bytes()
    // where the urgent mark stood. Call after finish().
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> hold(peer_.lock_);
        return peer_.lines_;
    }
    std::string bytes() {
        std::lock_guard<std::mutex> hold(peer_.lock_);
        return peer_.bytes_;
    }
    std::vector<size_t> urgent_marks() {
        std::lock_guard<std::mutex> hold(peer_.lock_);
        return peer_.marks_;
    }
    std::vector<std::string> errors() {
        std::lock_guard<std::mutex> hold(peer_.lock_);
        return peer_.errors_;
    }
    bool connected() const { return connected_; }

  private:
    void run() {
        if (listen_fd_ < 0) return;
        bool pending = false;
        for (int waited = 0; !stopping_ && waited < io_timeout_seconds * 1000; waited += 50)
            if ((pending = connection_pending(listen_fd_, 50))) break;
        if (!pending || stopping_) return;
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        connected_ = true;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // replies go out at once
        set_timeouts(fd);
        peer_.control_ = fd;
        script_(peer_);
        peer_.close_data();
        peer_.close_pasv();
        peer_.close();
    }

    Script script_;
    Peer peer_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
};

// A usual server for the dialogue around what a test looks at: fixed replies by verb, the
// data commands served over PASV or PORT, QUIT ending the session.
struct Dialogue {
    // Replies by verb (upper case), each a whole reply without the final CR LF (a
    // multi-line reply holds "\r\n" inside); they take precedence over the usual ones.
    std::map<std::string, std::string> replies;
    // Scripts by verb, for a command to be answered in a special way.
    std::map<std::string, std::function<void(Peer&, const std::string& line)>> handlers;
    // What LIST, NLST and RETR send on the data connection.
    std::string data;
    // Where the passive listener listens, and the address the 227 reply names.
    std::string pasv_listen_address = "127.0.0.1";
    std::string pasv_reply_address = "127.0.0.1";
    // The source address of the active data connection.
    std::string active_from = "127.0.0.1";
};

inline const std::map<std::string, std::string>& usual_replies() {
    static const std::map<std::string, std::string> r = {
        {"USER", "331 Password required"},
        {"PASS", "230 Logged in"},
        {"ACCT", "230 Account accepted"},
        {"SYST", "215 UNIX Type: L8"},
        {"TYPE", "200 Type set"},
        {"CWD", "250 Directory changed"},
        {"CDUP", "250 Directory changed"},
        {"NOOP", "200 NOOP ok"},
        {"PWD", "257 \"/\" is the current directory"},
        {"PORT", "200 PORT command successful"},
        {"SITE", "220 Connected to the site"},
        {"REST", "350 Restarting"},
        {"ABOR", "226 Abort successful"},
    };
    return r;
}

// The data commands: a preliminary reply, the data over the connection the last PASV or
// PORT set up, the final reply.
inline void serve_data(Peer& p, const std::string& data,
                       const std::string& active_from = "127.0.0.1") {
    p.reply("150 Opening BINARY mode data connection");
    bool open = p.passive() ? p.accept_data() : p.connect_data(active_from.c_str());
    if (open) p.send_data(data);
    p.close_data();
    p.reply(open ? "226 Transfer complete" : "425 Cannot open data connection");
}

// Serves the greeting and then every command until QUIT or the end of the stream.
inline void serve(Peer& p, const Dialogue& d,
                  const std::string& greeting = "220 test server ready") {
    if (!greeting.empty()) p.reply(greeting);
    for (;;) {
        std::string l = p.line();
        if (p.eof()) return;
        std::string verb = upper_verb(l);
        auto h = d.handlers.find(verb);
        if (h != d.handlers.end()) {
            h->second(p, l);
            if (p.eof()) return;
            continue;
        }
        auto r = d.replies.find(verb);
        if (verb == "PORT") p.take_port(l);
        if (r != d.replies.end()) {
            p.reply(r->second);
            continue;
        }
        if (verb == "QUIT") {
            p.reply("221 Goodbye");
            return;
        }
        if (verb == "PASV") {
            uint16_t port = p.pasv_listen(d.pasv_listen_address.c_str());
            p.reply(Peer::pasv_reply(d.pasv_reply_address.c_str(), port));
            continue;
        }
        if (verb == "LIST" || verb == "NLST" || verb == "RETR") {
            serve_data(p, d.data, d.active_from);
            continue;
        }
        auto u = usual_replies().find(verb);
        p.reply(u != usual_replies().end() ? u->second : "500 Unknown command");
    }
}

// A server with a tree of directories: CWD moves within it (".." goes to the root), PWD
// tells where, LIST and NLST send the listing of the current directory.
class Tree {
  public:
    explicit Tree(std::map<std::string, std::string> listings_by_path)
        : listings(std::move(listings_by_path)) {
        d.handlers["PWD"] = [this](Peer& p, const std::string&) {
            p.reply("257 \"" + cwd + "\" is the current directory");
        };
        d.handlers["CWD"] = [this](Peer& p, const std::string& line) {
            std::string arg = argument_of(line);
            std::string to = arg == ".."     ? "/"
                             : arg[0] == '/' ? arg
                                             : (cwd == "/" ? "/" : cwd + "/") + arg;
            if (listings.count(to) == 0) {
                p.reply("550 " + arg + ": No such file or directory");
                return;
            }
            cwd = to;
            p.reply("250 CWD command successful");
        };
        auto list = [this](Peer& p, const std::string&) { serve_data(p, listings[cwd]); };
        d.handlers["LIST"] = list;
        d.handlers["NLST"] = list;
    }
    // The handlers hold this tree: it stays where it was made.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    Dialogue d;
    std::map<std::string, std::string> listings;
    std::string cwd = "/";
};

// A site of named files for the transfer tests: RETR sends a file (from the REST offset,
// with LF as CR LF in ASCII type), STOR keeps what arrives (CR LF as LF in ASCII type). A test may
// replace how the data of RETR goes out (send) or take over any verb.
class FileSite {
  public:
    FileSite() {
        d.handlers["TYPE"] = [this](Peer& p, const std::string& line) {
            ascii = argument_of(line) == "A";
            p.reply("200 Type set to " + argument_of(line));
        };
        d.handlers["REST"] = [this](Peer& p, const std::string& line) {
            if (refuse_rest) {
                p.reply("502 REST not implemented");
                return;
            }
            rest = std::stoll(argument_of(line));
            p.reply("350 Restarting at " + argument_of(line));
        };
        d.handlers["RETR"] = [this](Peer& p, const std::string& line) {
            std::string name = argument_of(line);
            auto f = files.find(name);
            if (f == files.end()) {
                p.reply("550 " + name + ": No such file or directory");
                return;
            }
            const long long from = rest;
            rest = 0;
            std::string data = f->second.substr(std::min<size_t>(from, f->second.size()));
            if (ascii) data = to_crlf(data);
            p.reply("150 Opening data connection for " + name);
            bool open = p.passive() ? p.accept_data() : p.connect_data();
            std::string final_reply = open ? "226 Transfer complete" : "425 No data connection";
            if (open && send)
                final_reply = send(p, data);
            else if (open)
                p.send_data(data);
            p.close_data();
            if (!final_reply.empty()) p.reply(final_reply);
        };
        d.handlers["STOR"] = [this](Peer& p, const std::string& line) {
            std::string name = argument_of(line);
            p.reply("150 Ok to send data");
            bool open = p.passive() ? p.accept_data() : p.connect_data();
            std::string data = open ? p.recv_data() : "";
            p.close_data();
            {
                std::lock_guard<std::mutex> hold(lock);
                stored[name] = ascii ? from_crlf(data) : data;
            }
            p.reply(open ? stor_reply : "425 No data connection");
        };
    }
    FileSite(const FileSite&) = delete;
    FileSite& operator=(const FileSite&) = delete;

    static std::string to_crlf(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
        return out;
    }
    static std::string from_crlf(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out.push_back(text[i]);
        return out;
    }
    // What STOR received for name.
    std::string stored_file(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        auto f = stored.find(name);
        return f != stored.end() ? f->second : std::string();
    }

    Dialogue d;
    std::map<std::string, std::string> files;
    // Replaces the plain send of RETR's data; returns the final reply ("" for none).
    std::function<std::string(Peer&, const std::string& data)> send;
    std::string stor_reply = "226 Transfer complete";
    bool refuse_rest = false;
    bool ascii = false;
    long long rest = 0;

  private:
    std::mutex lock;
    std::map<std::string, std::string> stored;
};

} // namespace ftptest

// --- The client's side of these tests: a fresh, unconnected client on the memory console.

#include <gtest/gtest.h>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/login.h"
#include "client/session.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace ftptest {

// Key codes the dialogs take.
constexpr int key_enter = 13;
constexpr int key_esc = 27;

class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::open_console();
        options = options_record{};
        options.default_port = 21;
        std::snprintf(options.anonymous_name, sizeof options.anonymous_name, "anonymous");
        std::snprintf(options.anonymous_password, sizeof options.anonymous_password,
                      "tester@example.org");
        options.default_sort = 1;
        drop_control_connection();
        unit::fresh_session();
        InitNetwork();
        server_type = 0;
        transfer_type_current = 0;
        PasvMode = 0;
        for (char* f : {login_host, login_user, login_password, login_account, login_directory,
                        firewall_user, firewall_password})
            f[0] = '\0';
        history_start = history_appended();
    }
    void TearDown() override { drop_control_connection(); }

    // Connects the control connection to the server and reads its greeting; the class.
    static int open(Server& server) {
        std::snprintf(login_host, sizeof login_host, "127.0.0.1");
        return OpenControlConnection(server.port());
    }
    // Logs in as user/secret (Connected afterwards when the server agrees).
    static int login(Server& server, bool passive = true) {
        std::snprintf(login_host, sizeof login_host, "127.0.0.1");
        std::snprintf(login_user, sizeof login_user, "user");
        std::snprintf(login_password, sizeof login_password, "secret");
        options.use_pasv_mode = passive ? 1 : 0;
        return Login(server.port());
    }

    // History lines written since the test began.
    std::vector<std::string> history() const { return unit::history_since(history_start); }
    bool history_has(const std::string& text) const {
        for (const std::string& l : history())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Every row of the screen, one after the other.
    static std::string screen() {
        std::string out;
        for (int r = 0; r < screen_rows; ++r) out += platform::screen_text(r) + "\n";
        return out;
    }
    // The commands (verbs and arguments) the server received, without the data bytes.
    static std::vector<std::string> verbs(Server& server) {
        std::vector<std::string> out;
        for (const std::string& l : server.lines()) out.push_back(upper_verb(l));
        return out;
    }

    // The commands the server got after the first listing (the one of the login), in order;
    // the connection is dropped first, so that the script has ended.
    static std::vector<std::string> commands_after_listing(Server& server) {
        drop_control_connection();
        server.finish();
        std::vector<std::string> lines = server.lines();
        auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return upper_verb(l) == "NLST" || upper_verb(l) == "LIST";
        });
        return first == lines.end() ? std::vector<std::string>()
                                    : std::vector<std::string>(first + 1, lines.end());
    }

    int64_t history_start = 0;
};

} // namespace ftptest
