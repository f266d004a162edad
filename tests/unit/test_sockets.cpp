// The loops that keep the control and the data connections whole when the system splits a
// send or a signal cuts a call short. Loopback connections with tiny buffers and a slow peer
// make sends partial and calls block; an interval timer signals the thread under test every
// 100 microseconds through a handler without SA_RESTART, so that every blocked call (send,
// recv, poll, accept, connect) is cut short again and again with EINTR.
#include "client/sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/history.h"
#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/thread.h"
#include "support.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

using ftptest::ClientTest;

constexpr int storm_signal = SIGALRM;
std::atomic<int> g_signals{0};

void count_signal(int) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
}

// An interval timer that signals the thread that made it, for as long as it lives. The
// handler stays installed afterwards: a signal still on its way must not end the process.
class SignalStorm {
  public:
    explicit SignalStorm(long interval_us = 100) {
        struct sigaction sa {};
        sa.sa_handler = count_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: interrupted calls fail with EINTR
        sigaction(storm_signal, &sa, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, storm_signal);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = storm_signal;
        ev.sigev_notify_thread_id = gettid();
        made_ = timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
        itimerspec every{{0, interval_us * 1000}, {0, interval_us * 1000}};
        if (made_) made_ = timer_settime(timer_, 0, &every, nullptr) == 0;
        start_ = g_signals.load();
    }
    ~SignalStorm() {
        if (made_) timer_delete(timer_);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    bool made() const { return made_; }
    // Signals the thread took since the storm began.
    int count() const { return g_signals.load() - start_; }

  private:
    timer_t timer_{};
    bool made_ = false;
    int start_ = 0;
};

// Runs fn on a thread of its own (whose signals are not blocked) under a storm; the
// signals it took.
int under_signals(const std::function<void()>& fn) {
    int taken = -1;
    std::thread t([&] {
        SignalStorm storm;
        if (!storm.made()) return;
        fn();
        taken = storm.count();
    });
    t.join();
    return taken;
}

void tiny_buffers(int fd) {
    int small = 1; // the kernel raises it to its least
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
}

// A loopback TCP connection with tiny buffers at both ends: *ours and *theirs.
void tcp_pair(int* ours, int* theirs) {
    uint16_t port = 0;
    int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(l, 0);
    tiny_buffers(l); // the accepted socket takes its buffers from the listener
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ftptest::ip("127.0.0.1");
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(l, 1), 0);
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    port = ntohs(sa.sin_port);
    *ours = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(*ours, 0);
    tiny_buffers(*ours);
    sa.sin_port = htons(port);
    ASSERT_EQ(::connect(*ours, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    *theirs = ::accept(l, nullptr, nullptr);
    ::close(l);
    ASSERT_GE(*theirs, 0);
    ftptest::set_timeouts(*theirs);
}

// The peer's side: reads everything until the end of the stream, a little at a time and
// slowly, so that the other end's sends fill the buffers and block.
std::string read_slowly(int fd) {
    std::string out;
    char buf[512];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() % 8192 < sizeof buf)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// Sends bytes a little at a time, with pauses, so that the other end's receives block.
void send_slowly(int fd, const std::string& bytes, size_t piece = 700) {
    for (size_t done = 0; done < bytes.size();) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        size_t n = std::min(piece, bytes.size() - done);
        ssize_t w = ::send(fd, bytes.data() + done, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += static_cast<size_t>(w);
    }
}

// --- The shared calls.

TEST(SocketLoops, SendAllGoesOnAfterPartialSendsAndSignals) {
    int ours = -1, theirs = -1;
    ASSERT_NO_FATAL_FAILURE(tcp_pair(&ours, &theirs));
    const std::string data = unit::random_bytes(1 << 20, 1);
    std::string got;
    std::thread peer([&] { got = read_slowly(theirs); });
    long sent = -2;
    int signals = under_signals([&] { sent = send_all(ours, data.data(), data.size()); });
    ::shutdown(ours, SHUT_WR);
    peer.join();
    ::close(ours);
    ::close(theirs);
    EXPECT_EQ(sent, static_cast<long>(data.size()));
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes arrived";
    EXPECT_GT(signals, 0) << "the send was hardly interrupted";
}

TEST(SocketLoops, ReceiveWaitsOnThroughSignals) {
    int ours = -1, theirs = -1;
    ASSERT_NO_FATAL_FAILURE(tcp_pair(&ours, &theirs));
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::send(theirs, "x", 1, MSG_NOSIGNAL);
    });
    char c = 0;
    long n = -2;
    int signals = under_signals([&] { n = recv_some(ours, &c, 1); });
    peer.join();
    ::close(ours);
    ::close(theirs);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(c, 'x');
    EXPECT_GT(signals, 0) << "the receive was hardly interrupted";
}

// --- The control connection: commands go out whole, replies are read whole.

TEST_F(ClientTest, ControlConnectionStaysWholeThroughSignals) {
    int ours = -1, theirs = -1;
    ASSERT_NO_FATAL_FAILURE(tcp_pair(&ours, &theirs));
    ControlSocket = ours;
    Connected = 1;
    // Commands of the longest kind, more of them than the buffers hold.
    std::vector<std::string> commands;
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        std::string c = "SITE " + std::to_string(i) + " ";
        c += unit::random_bytes(command_text_max - c.size(), static_cast<unsigned>(i));
        for (char& ch : c)
            if (ch == '\r' || ch == '\n' || ch == '\0') ch = 'x';
        commands.push_back(c);
        expected += c + "\r\n";
    }
    const std::string reply = "220-first line\r\n a line between\r\n\r\n220 last line\r\n";
    std::string got;
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (got.size() < expected.size()) {
            char buf[300];
            ssize_t n = ::recv(theirs, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        send_slowly(theirs, reply, 1); // a byte at a time
    });
    int written = 0, result = 0;
    int signals = under_signals([&] {
        for (const std::string& c : commands) {
            if (!set_command("%s", c.c_str()) || WriteControlConnection() != 0) return;
            ++written;
        }
        result = ReadControlConnection();
    });
    peer.join();
    ::close(theirs);
    EXPECT_EQ(written, 60);
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes arrived";
    EXPECT_EQ(result, 2);
    EXPECT_STREQ(ReplyLine, "220 last line");
    EXPECT_TRUE(history_has(" a line between"));
    EXPECT_EQ(Connected.load(), 1);
    EXPECT_TRUE(control_connection_open());
    EXPECT_GT(signals, 0) << "the dialogue was hardly interrupted";
}

// A connect that has to wait (the server's queue is full, so it retries its SYN) goes on
// through the signals until the server takes it.
TEST_F(ClientTest, ControlConnectWaitsOnThroughSignals) {
    uint16_t port = 0;
    int l = ftptest::listen_on("127.0.0.1", &port, 0);
    ASSERT_GE(l, 0);
    ftptest::set_timeouts(l); // accept gives up too
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ftptest::ip("127.0.0.1");
    sa.sin_port = htons(port);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    std::thread server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int first = ::accept(l, nullptr, nullptr);
        int ours = ::accept(l, nullptr, nullptr);
        if (ours >= 0) {
            ::send(ours, "220 hi\r\n", 8, MSG_NOSIGNAL);
            char c;
            ftptest::set_timeouts(ours);
            ::recv(ours, &c, 1, 0); // until the client goes
            ::close(ours);
        }
        if (first >= 0) ::close(first);
    });
    std::snprintf(login_host, sizeof login_host, "127.0.0.1");
    int result = 0;
    int signals = under_signals([&] { result = OpenControlConnection(port); });
    drop_control_connection();
    server.join();
    ::close(filler);
    ::close(l);
    EXPECT_EQ(result, 2);
    char connected[64];
    std::snprintf(connected, sizeof connected, "[-]Connected to port %u", port);
    EXPECT_TRUE(history_has(connected));
    EXPECT_GT(signals, 0);
}

// --- The data threads: every byte both ways, in both modes, with the thread itself under
// the storm (the program starts them with the signals blocked; the loops must hold anyway).

struct DataCase {
    const char* name;
    bool passive;
    bool receiving;
};

class DataLoops : public ClientTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DataLoops, EveryByteCrossesThroughSignals) {
    const DataCase& c = GetParam();
    const std::string data = unit::random_bytes(512 * 1024, 3);
    ServerAddress = ftptest::ip("127.0.0.1");
    PasvMode = c.passive ? 1 : 0;
    platform::reset_event(DataReadySem);
    platform::reset_event(DataDoneSem);

    unit::TempDir dir("zelk-sockets");
    const std::string path = dir / "upload";
    if (!c.receiving) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    std::string buffer(data.size() + 1, '\0');
    transfer_job job;
    if (c.receiving) {
        job.handler = CopyToMemory;
        job.buffer = buffer.data();
        job.capacity = static_cast<int64_t>(buffer.size());
    } else {
        job.handler = ReadFromFile;
        job.file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(job.file, 0);
    }
    job.bind_address = ftptest::ip("127.0.0.1");
    // The server took the data command already (start_data_command says so to the thread).
    platform::post_event(job.command_accepted);

    // The server's end: a listener for the passive case, else a connection to the port the
    // thread listens on; tiny buffers, slow at its end.
    int listener = -1;
    if (c.passive) {
        uint16_t port = 0;
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        tiny_buffers(listener);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = ServerAddress;
        socklen_t len = sizeof sa;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
        port = ntohs(sa.sin_port);
        PasvAddress = ServerAddress;
        DataPort = port;
    }
    std::string got;
    std::thread server([&] {
        int fd = -1;
        if (c.passive) {
            fd = ::accept(listener, nullptr, nullptr);
        } else {
            if (platform::wait_event(DataReadySem, 10000) != platform::WaitResult::posted) return;
            // The thread waits in accept meanwhile, cut short by the storm all the time.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            tiny_buffers(fd);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = ServerAddress;
            to.sin_port = htons(static_cast<uint16_t>(DataPort.load()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                return;
            }
        }
        if (fd < 0) return;
        ftptest::set_timeouts(fd);
        if (c.receiving) {
            send_slowly(fd, data);
        } else {
            got = read_slowly(fd);
        }
        ::close(fd);
    });
    int signals = under_signals([&] { c.receiving ? Receiver(&job) : Sender(&job); });
    server.join();
    if (listener >= 0) ::close(listener);
    if (job.file >= 0) ::close(job.file);

    EXPECT_EQ(job.failed, 0);
    EXPECT_EQ(job.setup_failed, 0);
    EXPECT_EQ(BytesTransferred.load(), static_cast<int64_t>(data.size()));
    if (c.receiving) {
        EXPECT_EQ(job.stored, static_cast<int64_t>(data.size()));
        EXPECT_TRUE(buffer.compare(0, data.size(), data) == 0) << "the bytes received differ";
    } else {
        EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes arrived";
    }
    EXPECT_EQ(platform::wait_event(DataDoneSem, 0), platform::WaitResult::posted);
    EXPECT_GT(signals, 0) << "the thread was hardly interrupted";
}

INSTANTIATE_TEST_SUITE_P(Threads, DataLoops,
                         ::testing::Values(DataCase{"PassiveReceiver", true, true},
                                           DataCase{"PassiveSender", true, false},
                                           DataCase{"ActiveReceiver", false, true},
                                           DataCase{"ActiveSender", false, false}),
                         [](const ::testing::TestParamInfo<DataCase>& i) { return i.param.name; });

} // namespace
