#include "client/dataconn.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/control.h"
#include "client/history.h"
#include "client/line_ends.h"
#include "client/login.h"
#include "client/pasv.h"
#include "client/popup.h"
#include "client/server_wait.h"
#include "client/session.h"
#include "client/sockets.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"

std::atomic<int32_t> DataPort{0};
uint32_t PasvAddress = 0;
int32_t PasvMode = 0;
uint32_t LocalAddress = 0;
platform::EventSem DataReadySem;
platform::EventSem DataDoneSem;
std::atomic<int64_t> BytesTransferred{0};
std::atomic<uint32_t> TransferStartMs{0};

namespace {

// How often a data thread waiting in accept or connect looks whether it should end.
constexpr int stop_poll_ms = 100;
// How often the byte-count popup is drawn at most.
constexpr uint32_t progress_interval_ms = 100;

// Readable once a data thread has ended (beside DataDoneSem): the user-interface thread
// waits for it and the keyboard together, so that neither waits for the other's slice.
int data_done_fd = -1;

void signal_data_done() {
    if (data_done_fd < 0) return;
    uint64_t one = 1;
    ssize_t rc = ::write(data_done_fd, &one, sizeof one);
    (void)rc; // a counter that is already set stays readable
}

void clear_data_done() {
    if (data_done_fd < 0) return;
    uint64_t value = 0;
    ssize_t rc = ::read(data_done_fd, &value, sizeof value);
    (void)rc; // nothing to clear is EAGAIN
}

void heard_from_server(transfer_job* job) {
    job->last_heard_ms.store(platform::ms_count(), std::memory_order_relaxed);
}

// Waits until fd is ready for events, in slices, so that a stop request is seen even when
// no shutdown() can reach the call (a socket not yet listening or connecting). False when
// the thread is to stop or the wait failed.
bool wait_ready(transfer_job* job, int fd, short events) {
    for (;;) {
        if (job->stop) return false;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, stop_poll_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r > 0) return !job->stop;
    }
}

// Accepts one connection on the listening socket; -1 on failure or stop.
int accept_one(transfer_job* job, int fd, sockaddr_in* peer) {
    for (;;) {
        if (!wait_ready(job, fd, POLLIN)) return -1;
        socklen_t len = sizeof *peer;
        int c = ::accept4(fd, reinterpret_cast<sockaddr*>(peer), &len, SOCK_CLOEXEC);
        if (c >= 0) return c;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            continue;
        return -1;
    }
}

// Connects fd to address:port; 0, or -1 on failure or stop.
int connect_to(transfer_job* job, int fd, uint32_t address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = address;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return -1;
        if (!wait_ready(job, fd, POLLOUT)) return -1;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    }
    return fcntl(fd, F_SETFL, flags) < 0 ? -1 : 0;
}

// Makes a descriptor the job's, unless the starter asked the thread to stop meanwhile.
bool publish_socket(transfer_job* job, int* slot, int fd) {
    std::lock_guard<std::mutex> hold(job->socket_lock);
    *slot = fd;
    return !job->stop;
}

// What a data thread holds from its start to its end. Whichever way the thread ends, the
// guard closes its sockets, frees its block and posts DataDoneSem. DataReadySem, which an
// active-mode starter waits for, is posted once the socket listens; when the thread ends
// before that (its set-up failed, or it was stopped) the guard posts it, so that no starter
// waits for ever.
struct data_thread_guard {
    transfer_job* job;
    const int block_size;
    char* block;
    const bool passive = PasvMode != 0;
    bool ready_posted = false;

    data_thread_guard(transfer_job* j, bool receiving)
        : job(j), block_size(receiving ? data_receive_block : data_block_size),
          block(static_cast<char*>(Allocate(block_size))) {}
    ~data_thread_guard() {
        {
            std::lock_guard<std::mutex> hold(job->socket_lock);
            if (job->data_socket >= 0) ::close(job->data_socket);
            if (job->listen_socket >= 0 && job->listen_socket != job->data_socket)
                ::close(job->listen_socket);
            job->data_socket = job->listen_socket = -1;
        }
        DeAllocate(block);
        if (!ready_posted && (!passive || job->setup_failed)) platform::post_event(DataReadySem);
        platform::post_event(DataDoneSem);
        signal_data_done();
    }
    void post_ready() {
        ready_posted = true;
        platform::post_event(DataReadySem);
    }
    // The socket could not be made ready.
    bool setup_failed() {
        job->setup_failed = 1;
        job->failed = 1;
        return false;
    }
    data_thread_guard(const data_thread_guard&) = delete;
    data_thread_guard& operator=(const data_thread_guard&) = delete;
};

// Active mode: listens on fd (the port goes to DataPort and DataReadySem is posted), takes
// the server's connection and makes it the job's data socket.
bool accept_data_connection(data_thread_guard& g, int fd, const char* who, bool receiving) {
    transfer_job* job = g.job;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = job->bind_address;
    sa.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return g.setup_failed();
    debug_log("%s : bind() complete\n", who);
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return g.setup_failed();
    DataPort = ntohs(sa.sin_port);
    if (receiving) debug_log("Receiver : local port assigned is %d\n", DataPort.load());
    if (::listen(fd, 1) != 0) return g.setup_failed();
    g.post_ready();
    debug_log(receiving ? "Listening ...\n" : "Connecting ...\n");

    // Only the server itself may connect: anyone else could feed us a listing or a file,
    // or take the one we upload. Such a connection is closed and the wait goes on for the
    // server's own, so that a third party cannot make the transfer fail either.
    int conn = -1;
    for (;;) {
        sockaddr_in peer{};
        conn = accept_one(job, fd, &peer);
        if (conn < 0) {
            job->failed = 1;
            return false;
        }
        if (peer.sin_addr.s_addr == ServerAddress) break;
        job->refused_peer = peer.sin_addr.s_addr;
        ++job->refused_count;
        ::close(conn);
    }
    if (!publish_socket(job, &job->data_socket, conn)) {
        job->failed = 1;
        return false;
    }
    debug_log(receiving ? "Got a connection ...\n" : "Connected ...\n");
    return true;
}

// Passive mode: connects fd, the job's data socket already, to the PASV address.
bool connect_data_connection(transfer_job* job, int fd, const char* who, bool receiving) {
    char text[INET_ADDRSTRLEN];
    dotted(PasvAddress, text, sizeof text);
    if (receiving)
        debug_log("Receiver in PASV mode : waiting for to connect to %s at %d...\n", text,
                  DataPort.load());
    else
        debug_log("Sender in PASV mode : waiting for connection...\n");
    // SendPasv refused other hosts already; this keeps the thread from ever trying one.
    int rc = PasvAddress == ServerAddress ? connect_to(job, fd, PasvAddress, DataPort) : -1;
    debug_log("%s in PASV mode : rc = %d\n", who, rc);
    if (rc != 0) {
        job->failed = 1;
        return false;
    }
    return true;
}

// The set-up: a socket, then the data connection with the server, its peer checked. True
// when job->data_socket carries the data; else job->failed (and setup_failed when the
// socket could not be made ready) tell why, unless the starter asked the thread to stop.
bool open_data_connection(data_thread_guard& g, const char* who, bool receiving) {
    transfer_job* job = g.job;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return g.setup_failed();
    debug_log("%s : got socket %i\n", who, fd);
    if (!publish_socket(job, g.passive ? &job->data_socket : &job->listen_socket, fd)) return false;
    if (g.passive) {
        if (!connect_data_connection(job, fd, who, receiving)) return false;
    } else if (!accept_data_connection(g, fd, who, receiving)) {
        return false;
    }
    job->connected = true;
    heard_from_server(job);
    return true;
}

// The pump: the data moves between the connection and the handler until the end of the
// data, a failure, or the starter's stop.
void move_data(transfer_job* job, char* block, bool receiving) {
    const int ds = job->data_socket;
    if (receiving) {
        int one = 1;
        int rc = setsockopt(ds, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        debug_log("setsockopt(KEEPALIVE) returned %d\n", rc);
    } else {
        platform::wait_event(job->command_accepted);
        if (job->stop) {
            job->failed = 1;
            return;
        }
    }
    BytesTransferred = 0;
    TransferStartMs = platform::ms_count();
    // The byte count is drawn at most every progress_interval_ms: more often no one could
    // read it, and each drawing contends with the other threads for the console.
    uint32_t shown_ms = TransferStartMs;
    auto progress = [&] {
        if (!job->show_progress) return;
        const uint32_t now = platform::ms_count();
        if (now - shown_ms < progress_interval_ms) return;
        shown_ms = now;
        ShowByteCount(BytesTransferred, job->expected_size);
    };
    for (;;) {
        if (receiving) {
            long n = recv_some(ds, block, data_receive_block);
            if (n < 0 || (n == 0 && job->stop)) {
                job->failed = 1;
                return;
            }
            heard_from_server(job);
            BytesTransferred += n;
            int taken = job->handler(job, block, static_cast<int>(n));
            if (taken != n) {
                // A full memory buffer stops quietly; a failed write is a failure.
                if (taken < 0) job->failed = 1;
                return;
            }
            progress();
            if (n == 0) return;
        } else {
            int n = job->handler(job, block, data_block_size);
            if (n < 0) {
                job->failed = 1;
                return;
            }
            long sent = send_all(ds, block, static_cast<size_t>(n));
            if (sent != n) {
                job->failed = 1;
                return;
            }
            heard_from_server(job);
            BytesTransferred += n;
            progress();
            if (n == 0) return;
        }
    }
}

// The body of both data threads: set-up, the pump, and the guard's cleanup.
void data_thread(transfer_job* job, bool receiving) {
    const char* who = receiving ? "Receiver" : "Sender";
    data_thread_guard guard(job, receiving);
    debug_log("%s started\n", who);
    if (open_data_connection(guard, who, receiving)) move_data(job, guard.block, receiving);
}

// After the join: what the thread could not say itself.
void thread_ended(transfer_job* job) {
    if (job->refused_count > 0) {
        char text[INET_ADDRSTRLEN];
        dotted(job->refused_peer, text, sizeof text);
        if (job->refused_count == 1)
            ControlHistoryPrintf(_("[-]Data connection from %s refused: not the server"), text);
        else
            ControlHistoryPrintf(_("[-]%d data connections refused (the last from %s): not the "
                                   "server"),
                                 static_cast<int>(job->refused_count), text);
        job->refused_peer = 0;
        job->refused_count = 0;
    }
}

// How often a starter waiting for its data thread looks at the control connection, and how
// many looks an early answer of the server must stand for.
constexpr int32_t control_watch_ms = 100;
constexpr int control_watch_looks = 3;

// Wakes the data thread from accept, connect, receive or send, so that it ends.
void shut_data_sockets(transfer_job* job) {
    {
        std::lock_guard<std::mutex> hold(job->socket_lock);
        job->stop = true;
        if (job->listen_socket >= 0) ::shutdown(job->listen_socket, SHUT_RDWR);
        if (job->data_socket >= 0) ::shutdown(job->data_socket, SHUT_RDWR);
    }
    platform::post_event(job->command_accepted);
}

// What the control connection says while a starter waits for its data thread.
enum class control_news { nothing, closed, answered };

control_news control_state() {
    const int fd = ControlSocket;
    if (fd < 0) return control_news::closed;
    if (control_bytes_buffered() > 0) return control_news::answered;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return control_news::nothing;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0) return control_news::closed;
    char c;
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return control_news::closed; // the server closed it
    if (n < 0) {
        bool transient = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        return transient ? control_news::nothing : control_news::closed;
    }
    return control_news::answered;
}

// Active mode: a connection from the server waits in the listening socket's queue.
bool connection_waiting(transfer_job* job) {
    std::lock_guard<std::mutex> hold(job->socket_lock);
    if (job->listen_socket < 0 || job->listen_socket == job->data_socket) return false;
    pollfd p{job->listen_socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool start_thread_for(transfer_job* job) {
    job->thread = platform::start_thread(job->entry, job, data_thread_stack);
    if (job->thread != nullptr) return true;
    ControlHistoryPrintf(_("[-]Cannot start a data thread"));
    return false;
}

} // namespace

void Receiver(void* job) {
    data_thread(static_cast<transfer_job*>(job), true);
}

void Sender(void* job) {
    data_thread(static_cast<transfer_job*>(job), false);
}

int WriteToFile(transfer_job* job, char* block, int n) {
    // Written in pieces of what fits the converted text, a held-back CR included.
    char out[4096];
    auto write_out = [&](size_t used) {
        return used == 0 || platform::write_all(job->file, out, used) == static_cast<long>(used);
    };
    if (n <= 0) return write_out(crlf_to_lf_end(&job->pending_cr, out)) ? 0 : -1;
    if (!job->ascii)
        return platform::write_all(job->file, block, static_cast<size_t>(n)) == n ? n : -1;
    for (size_t done = 0; done < static_cast<size_t>(n);) {
        size_t piece = std::min(static_cast<size_t>(n) - done, sizeof out - 1);
        if (!write_out(crlf_to_lf(block + done, piece, &job->pending_cr, out))) return -1;
        done += piece;
    }
    return n;
}

int ReadFromFile(transfer_job* job, char* block, int n) {
    if (n <= 0) return 0;
    if (!job->ascii || n < 2) {
        long got = platform::read_some(job->file, block, static_cast<size_t>(n));
        return got < 0 ? -1 : static_cast<int>(got);
    }
    // LF becomes CR LF: read at most half a block, so the doubled text still fits; in pieces
    // that the thread's stack holds whatever the block size.
    char in[8192];
    size_t want = std::min(static_cast<size_t>(n / 2), sizeof in);
    long got = platform::read_some(job->file, in, want);
    if (got <= 0) return got < 0 ? -1 : 0;
    return static_cast<int>(lf_to_crlf(in, static_cast<size_t>(got), block));
}

int CopyToMemory(transfer_job* job, char* block, int n) {
    if (n <= 0) return 0;
    if (job->capacity - job->stored < n && job->capacity < job->grow_limit) {
        // Doubled, so that a long listing is copied a few times only; never past the limit.
        int64_t wanted = std::max(job->stored + n, 2 * job->capacity);
        int64_t capacity = std::min(wanted, job->grow_limit);
        // One byte more than may be stored: the reader puts a NUL behind the text.
        char* bigger = static_cast<char*>(AllocateBytes(static_cast<size_t>(capacity) + 1));
        if (job->stored > 0) std::memcpy(bigger, job->buffer, static_cast<size_t>(job->stored));
        DeAllocate(job->buffer);
        job->buffer = bigger;
        job->capacity = capacity;
    }
    int64_t room = job->capacity - job->stored;
    int m = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(n, room)));
    if (m > 0) std::memcpy(job->buffer + job->stored, block, static_cast<size_t>(m));
    job->stored += m;
    if (m < n) job->cut = 1;
    return m;
}

void ShowByteCount(int64_t count, int64_t total) {
    if (total == 0)
        popup_message(_("\n      %7lld bytes received      \n"), static_cast<long long>(count));
    else
        popup_message(_("\n      %7lld bytes received      \n      %7lld bytes remain        \n"),
                      static_cast<long long>(count), static_cast<long long>(total - count));
}

namespace {

// Whether LocalAddress was looked up already (it is asked for only when needed: the look-up
// of the host's own name costs time at every start, and on a host whose resolver is slow or
// broken, seconds).
bool local_address_looked_up = false;

void look_up_local_address() {
    local_address_looked_up = true;
    LocalAddress = 0;
    char name[512];
    if (gethostname(name, sizeof name) != 0) return;
    name[sizeof name - 1] = '\0';
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return;
    for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) continue;
        LocalAddress = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        break;
    }
    freeaddrinfo(result);
}

} // namespace

uint32_t data_local_address() {
    if (int fd = ControlSocket; fd >= 0) {
        sockaddr_in own{};
        socklen_t len = sizeof own;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0 &&
            own.sin_family == AF_INET && own.sin_addr.s_addr != 0)
            return own.sin_addr.s_addr;
    }
    if (!local_address_looked_up) look_up_local_address();
    return LocalAddress;
}

void init_data_connections() {
    // The host's own address is looked up when PORT first needs it, if ever.
    local_address_looked_up = false;
    LocalAddress = 0;
    // The semaphores are plain objects here; creating them cannot fail.
    platform::reset_event(DataDoneSem);
    platform::reset_event(DataReadySem);
    // Without it the waits look at DataDoneSem in slices instead.
    if (data_done_fd < 0) data_done_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    clear_data_done();
}

int SendPort() {
    uint32_t address = data_local_address();
    unsigned char b[4];
    std::memcpy(b, &address, sizeof b);
    unsigned port = static_cast<unsigned>(DataPort.load());
    if (!set_command("PORT %u,%u,%u,%u,%u,%u", b[0], b[1], b[2], b[3], (port >> 8) & 255,
                     port & 255))
        return ftp_failed;
    if (WriteControlConnection() != 0) return ftp_failed;
    return ReadControlConnection();
}

int SendPasv() {
    std::snprintf(CommandLine, sizeof CommandLine, "PASV\r\n");
    if (WriteControlConnection() != 0) return ftp_failed;
    int r = ReadControlConnection();
    if (r == ftp_lost) return ftp_failed; // the history tells of the lost connection
    pasv_address parsed{};
    bool usable = r == 2;
    if (usable) {
        debug_log("responce to PASV is [%s]\n", ReplyLine);
        usable = parse_pasv_reply(ReplyLine, &parsed);
    }
    if (!usable) {
        if (options.firewalling != 0)
            message_box(box_warn | box_ok, "%s",
                        _(" This FTP server does not support PASV command and \n hence cannot "
                          "be accessed from behind the firewall "));
        else
            message_box(box_warn | box_ok, "%s",
                        _(" This FTP server does not support PASV command. \n Please change "
                          "\"use-PASV-mode\" parameter to 0 "));
        Logoff();
        return ftp_failed;
    }
    for (int i = 0; i < 4; ++i) debug_log("octet %d is [%u]\n", i, parsed.octets[i]);
    debug_log("octet 4 is [%u]\noctet 5 is [%u]\n", parsed.port_hi, parsed.port_lo);
    debug_log("IP address: %d.%d.%d.%d\n", parsed.octets[0], parsed.octets[1], parsed.octets[2],
              parsed.octets[3]);
    debug_log("port: %d, %d\n", parsed.port_hi, parsed.port_lo);
    uint32_t address = pasv_address_network(parsed);
    // A data connection goes to the server and nowhere else: a reply naming another host
    // would have us connect to a third party on the server's word.
    if (address != ServerAddress) {
        char text[INET_ADDRSTRLEN];
        dotted(address, text, sizeof text);
        ControlHistoryPrintf(_("[-]PASV reply names %s, which is not the server: refused"), text);
        return ftp_failed;
    }
    PasvAddress = address;
    DataPort = parsed.port;
    return 2;
}

int begin_data_connection(transfer_job* job, void (*entry)(void*)) {
    platform::reset_event(DataReadySem);
    platform::reset_event(DataDoneSem);
    clear_data_done();
    job->entry = entry;
    job->thread = nullptr;
    job->stop = false;
    job->connected = false;
    job->failed = 0;
    job->setup_failed = 0;
    job->cut = 0;
    job->refused_peer = 0;
    job->refused_count = 0;
    job->gave_up = wait_result::ready;
    heard_from_server(job);
    job->pending_cr = false;
    job->watcher_owns_control = false;
    job->listen_socket = job->data_socket = -1;
    platform::reset_event(job->command_accepted);
    if (PasvMode != 0) return SendPasv() == 2 ? 2 : ftp_failed;

    job->bind_address = data_local_address();
    if (!start_thread_for(job)) return ftp_failed;
    platform::wait_event(DataReadySem);
    if (job->setup_failed) {
        wait_data_thread(job);
        ControlHistoryPrintf(_("[-]Cannot set up a socket for the data connection"));
        return ftp_failed;
    }
    int r = SendPort();
    if (r != 2) {
        stop_data_thread(job);
        return r;
    }
    return 2;
}

int start_data_command(transfer_job* job) {
    if (WriteControlConnection() != 0) {
        stop_data_thread(job);
        return ftp_failed;
    }
    if (PasvMode != 0 && !start_thread_for(job)) {
        // The server waits for a data connection that will never come: the dialogue
        // cannot be kept in step, so the connection is given up.
        drop_control_connection();
        reset_connection_state();
        return ftp_failed;
    }
    int r = ReadControlConnection();
    if (r != 1)
        stop_data_thread(job);
    else
        platform::post_event(job->command_accepted);
    // The bound without a byte counts from the server's word that the data follows.
    heard_from_server(job);
    return r;
}

void watch_control_connection(transfer_job* job, control_watch* watch) {
    // A server that closed the control connection, or that answered while no data
    // connection came up (a 425, say), will never open or end the data connection. A reply
    // with the data connection up is the normal final one, which may come before all the
    // data is read; and the thread may just be slow to take its connection, so an answer
    // counts only when it has stood for a few looks.
    if (job->stop) return;
    const uint32_t silent =
        platform::ms_count() - job->last_heard_ms.load(std::memory_order_relaxed);
    if (silent >= static_cast<uint32_t>(idle_wait_ms())) {
        job->gave_up = wait_result::timed_out;
        shut_data_sockets(job);
        give_up_waiting(wait_result::timed_out, _("waiting for data"));
        return;
    }
    switch (control_state()) {
    case control_news::closed: shut_data_sockets(job); break;
    case control_news::answered:
        if (job->connected || connection_waiting(job)) {
            watch->answered_looks = 0;
        } else if (++watch->answered_looks >= control_watch_looks) {
            shut_data_sockets(job);
        }
        break;
    case control_news::nothing: watch->answered_looks = 0; break;
    }
}

void wait_data_thread(transfer_job* job) {
    if (job->thread == nullptr) return;
    control_watch watch;
    for (;;) {
        if (job->watcher_owns_control || data_done_fd < 0 || job->stop) {
            // While a watcher runs the control connection is the watcher's, the watch and
            // the keyboard too; a thread told to stop only needs to be waited for.
            if (platform::wait_event(DataDoneSem, control_watch_ms) == platform::WaitResult::posted)
                break;
            if (!job->watcher_owns_control) watch_control_connection(job, &watch);
            continue;
        }
        if (platform::wait_event(DataDoneSem, 0) == platform::WaitResult::posted) break;
        platform::InputWait w = platform::wait_fd_or_key(data_done_fd, POLLIN, control_watch_ms);
        if (w == platform::InputWait::ready) continue; // DataDoneSem tells
        if (w == platform::InputWait::key && esc_typed()) {
            job->gave_up = wait_result::cancelled;
            shut_data_sockets(job);
            give_up_waiting(wait_result::cancelled, _("waiting for data"));
            continue;
        }
        watch_control_connection(job, &watch);
    }
    platform::join_thread(job->thread);
    job->thread = nullptr;
    thread_ended(job);
}

void wake_data_thread(transfer_job* job) {
    shut_data_sockets(job);
}

void stop_data_thread(transfer_job* job) {
    if (job->thread == nullptr) return;
    shut_data_sockets(job);
    wait_data_thread(job);
}
