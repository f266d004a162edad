// The FTP control connection: connecting to the site (or the firewall host), reading
// replies, writing commands, NOOP, QUIT and the Telnet interrupt that precedes ABOR.
//
// Result codes of the whole FTP dialogue: 1-5 the class of the server's reply (the first
// digit of its last line), 6 the reply could not be received (the connection failed or the
// server closed it), 7 the operation could not be done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/server_wait.h"

// The two results beyond the reply classes.
constexpr int ftp_lost = 6;
constexpr int ftp_failed = 7;

// Sizes of the reply line (8191 characters kept) and of the command line (1025 characters
// of command text, then CR LF and the NUL).
constexpr int reply_line_size = 8192;
constexpr int command_line_size = 1028;
constexpr int command_text_max = 1025;

// The stream socket of the control connection; -1 while there is none. Used by the
// user-interface thread and, while it waits for a transfer, by the transfer watcher (one
// owner at a time: see client/dataconn.h); atomic, since the watcher may close it.
extern std::atomic<int> ControlSocket;
// IPv4 address (network order) of the site, or of the firewall host when firewalling.
extern uint32_t ServerAddress;
// The line of the reply being read; after ReadControlConnection the last line of the last
// reply, without its line end.
extern char ReplyLine[reply_line_size];
// The command to send, ending in CR LF; WriteControlConnection cuts it at its CR.
extern char CommandLine[command_line_size];

// Connects to login_host (or the firewall host) at port; the greeting's class, or 7. The
// connection is waited for at most connect_wait_ms, and Esc ends the wait.
int OpenControlConnection(int port);
// Reads one complete reply (RFC 959: a multi-line reply ends at the line that begins with
// its code and a blank); its class, or 6. A failed or closed connection is closed on our
// side too, the connection state reset and a notice left in the history; so is one that
// brings no byte for idle_wait_ms, or whose wait the user ends with Esc.
int ReadControlConnection();
// Sends CommandLine; 0, or 1 when it could not be sent (connection closed, state reset).
int WriteControlConnection();
// QUIT, its reply, and close; 0.
int CloseControlConnection();
// NOOP; the reply class, or 7 after telling the user that the connection is lost.
int SendNoop();
// Sends text and CR LF; the reply class, or 7 (lost connection, or a text that holds a line
// end and is refused with a notice).
int SendCommand(const char* text);
// Sends IAC IP, then IAC DM as urgent data; 0 when the second send went out whole, else 1.
int TelnetInterrupt();

// Why build_command_line refused a text.
enum class command_fault {
    none,     // built
    line_end, // the text holds CR, LF or NUL: it would end the command early and start another
    too_long, // more than command_text_max characters, or more than out holds
};
// The one builder of command lines: text, then CR LF, into out (out_size bytes). On a fault
// out holds "" and nothing is said; the callers tell the user as fits what they sent.
command_fault build_command_line(std::string_view text, char* out, size_t out_size);
// Formats a command into CommandLine with CR LF behind it. Refuses (false, a notice in the
// history, CommandLine empty) a text that holds CR, LF or NUL or is longer than 1025
// characters; the notice never shows the text, which may hold a password.
bool set_command(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether the control socket is open (during a login, before Connected is set, too).
bool control_connection_open();
// Closes the control socket without a word to the server (nothing when there is none).
void drop_control_connection();
// Bytes the server sent that no reply read has taken yet (read through a buffer: a reply
// that came may lie here rather than in the socket).
size_t control_bytes_buffered();
// A wait for the server ended without an answer (Esc, or the bound passed) while what was
// being done: the notice that says so, the connection closed, the state reset.
void give_up_waiting(wait_result why, const char* what);
