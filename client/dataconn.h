// FTP data connections: PORT and PASV, the data threads Receiver (listings, downloads,
// views) and Sender (uploads) with their parameter block, the byte-count popup, the two
// event semaphores, and the sequence every listing, download, view and upload follows to
// open a data connection.
//
// The sequence, for a starter:
//   transfer_job job;                       fill handler, file or buffer, sizes, flags
//   begin_data_connection(&job, Receiver)   resets the semaphores; PASV, or the thread + PORT
//   ... REST, init_transfer_stats (downloads and uploads)
//   set_command("RETR %s", name)            fill CommandLine
//   start_data_command(&job)                writes it; passive: starts the thread; the
//                                           preliminary reply must be of class 1
//   ... start the watcher (downloads and uploads): job.watcher_owns_control = true first
//   wait_data_thread(&job)                  DataDoneSem, then the thread is joined
//   ... join the watcher (downloads and uploads)
//   ReadControlConnection()                 the final reply
// Every function that fails on the way has already ended and joined the data thread.
//
// One owner of the control connection while a data thread runs. The user-interface thread
// owns it, except while a transfer watcher runs: the starter sets job.watcher_owns_control
// before it starts the watcher, and from then until it has joined the watcher only the
// watcher reads, writes or closes the control connection (the Telnet interrupt, ABOR and
// its reply, a lost connection). The watcher also keeps the watch that wait_data_thread
// keeps otherwise, calling watch_control_connection in each of its waits; wait_data_thread
// then only waits for DataDoneSem. ControlSocket is atomic, since the watcher may close it
// while the user-interface thread waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "client/server_wait.h"
#include "platform/thread.h"

// Block sizes of the data threads and the stack they ask for. A Receiver takes a megabyte a
// block: that halves the time and the CPU a 1 GiB download takes against 16 KB blocks
// (bench/bench.py: 0.50 s against 1.14 s on loopback), with fewer receive and write calls
// for the same bytes. A Sender keeps 16 KB: larger blocks made no upload faster.
constexpr int data_receive_block = 1 << 20;
constexpr int data_block_size = 16384;
constexpr int data_thread_stack = 16384;
// A listing buffer's first size, and the most a listing may fill as the buffer grows (a
// NUL always fits behind).
constexpr int listing_buffer_size = 262144;
constexpr int64_t listing_limit = int64_t{64} << 20;

// The parameter block of one data thread. It lives in the starter's frame, which returns
// only after the thread was joined.
struct transfer_job {
    // WriteToFile, ReadFromFile or CopyToMemory.
    int (*handler)(transfer_job* job, char* block, int length) = nullptr;
    int file = -1;          // descriptor for WriteToFile and ReadFromFile
    char* buffer = nullptr; // CopyToMemory's buffer
    int64_t stored = 0;     // bytes CopyToMemory has stored
    int64_t capacity = 0;   // bytes CopyToMemory may store
    // CopyToMemory: when non-zero, a full buffer grows (a new block from Allocate, the old
    // one given back) while capacity stays below this; 0 keeps the buffer as it is.
    int64_t grow_limit = 0;
    int32_t show_progress = 0; // non-zero: the byte-count popup after each block
    int64_t expected_size = 0; // bytes expected, 0 when unknown
    int32_t ascii = 0;         // ASCII type: CR LF on the wire, LF in the local file

    // Written by the data thread, read by the starter once the thread has ended.
    int32_t failed = 0;        // set-up, connection, receive, send, read or write failed
    int32_t setup_failed = 0;  // the socket could not be made ready
    int32_t cut = 0;           // CopyToMemory dropped bytes: the buffer was full
    uint32_t refused_peer = 0; // active mode: the last peer other than the server refused
    int32_t refused_count = 0; // and how many such connections were refused
    // The millisecond counter when the server was last heard of on the data connection
    // (its set-up, each block); the waits measure the bound without a byte from it.
    std::atomic<uint32_t> last_heard_ms{0};
    // The wait for the data ended without it: Esc or the bound (ready when it did not).
    wait_result gave_up = wait_result::ready;

    // Kept by the sequence functions below.
    void (*entry)(void*) = nullptr;     // Receiver or Sender
    platform::Thread* thread = nullptr; // the running data thread, or null
    uint32_t bind_address = 0;          // active mode: the local address to listen on
    std::atomic<bool> stop{false};      // the starter ends the thread early
    std::atomic<bool> connected{false}; // the data connection is up (the peer checked)
    std::mutex socket_lock;             // guards the two descriptors against shutdown/close
    // Posted once the server has accepted the data command (a preliminary reply of class 1),
    // or when the thread is to stop: a Sender sends nothing before it, since a server may
    // open the data connection at PORT already and refuse data that comes before STOR.
    platform::EventSem command_accepted;
    int listen_socket = -1;
    int data_socket = -1;
    bool pending_cr = false; // ASCII download: a CR ended the last block
    // Set by the starter before it starts a transfer watcher: the control connection is the
    // watcher's until the starter has joined it (read by the starter's thread only).
    bool watcher_owns_control = false;
};

// What watch_control_connection remembers from one look to the next.
struct control_watch {
    int answered_looks = 0;
};

// The data port (host order): set by the data thread in active mode, by SendPasv in passive.
extern std::atomic<int32_t> DataPort;
// The address of the last PASV reply (network order).
extern uint32_t PasvAddress;
// 1 when data connections are passive (use-PASV-mode at the last login), else 0.
extern int32_t PasvMode;
// The host's own address from its name (network order), the stand-in for PORT when the
// control socket cannot tell its own address; 0 when unknown. Looked up by
// data_local_address the first time it is needed (never, as a rule).
extern uint32_t LocalAddress;
// Posted by a data thread when its active socket listens or its set-up failed / when it ends.
extern platform::EventSem DataReadySem;
extern platform::EventSem DataDoneSem;
// Bytes moved on the data connection for the current file and the millisecond counter when
// the connection came up; the data thread writes them, the status screen reads them.
extern std::atomic<int64_t> BytesTransferred;
extern std::atomic<uint32_t> TransferStartMs;

// Once at start-up: both semaphores reset; LocalAddress to be looked up when needed.
void init_data_connections();

// PORT with the control connection's own address and DataPort; the reply class, or 7.
int SendPort();
// PASV; 2 when the reply gave an address of the server and a port (PasvAddress, DataPort),
// else 7: a refused or malformed reply has been shown in an error box and logged off, a
// reply naming another host is refused with a notice.
int SendPasv();

// Data thread entries; the argument is the transfer_job.
void Receiver(void* job);
void Sender(void* job);

// The handlers. WriteToFile and ReadFromFile give the bytes taken or given (0 for n <= 0 or
// at end of file) or -1 on an error; CopyToMemory stores what still fits and says how much.
int WriteToFile(transfer_job* job, char* block, int n);
int ReadFromFile(transfer_job* job, char* block, int n);
int CopyToMemory(transfer_job* job, char* block, int n);

// The byte-count popup: count received, and what remains of total when total is known.
void ShowByteCount(int64_t count, int64_t total);

// Resets both semaphores and prepares the data connection: passive, SendPasv; active,
// starts the data thread, waits until it listens and sends PORT. 2 when the command may
// follow, else the failure (7, or PORT's refusal class), the thread ended.
int begin_data_connection(transfer_job* job, void (*entry)(void*));
// Writes CommandLine, starts the passive thread and reads the preliminary reply. Returns
// its class (1 = data follows), or 7 when the command could not be written; on anything
// but 1 the data thread has been ended.
int start_data_command(transfer_job* job);
// Waits until the data thread has ended and joins it. Meanwhile, unless a watcher owns the
// control connection, it looks at it every 100 ms (watch_control_connection) and reads the
// keyboard: Esc ends the wait, the thread and the connection (job->gave_up says so); other
// keys are kept.
void wait_data_thread(transfer_job* job);
// One look at the control connection for a starter that waits for its data thread: when
// the server has closed it, or has answered while no data connection came up (a 425, say),
// the data connection will never come or end, and the thread is ended early. When nothing
// came on the data connection for the bound (idle_wait_ms), the thread is ended and the
// control connection given up (job->gave_up is timed_out). Only the owner of the control
// connection calls it: wait_data_thread, or the transfer watcher.
void watch_control_connection(transfer_job* job, control_watch* watch);
// Ends the data thread early: it is woken from accept, connect or a blocked receive or
// send, then joined. Nothing when no thread runs.
void stop_data_thread(transfer_job* job);
// Wakes the data thread so that it ends soon, without waiting for it: the transfer watcher
// after ABOR, while the starter waits to join the thread.
void wake_data_thread(transfer_job* job);
// The local address PORT carries: the control socket's own, else LocalAddress.
uint32_t data_local_address();
