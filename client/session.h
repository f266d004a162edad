// The client's session state: which view shows, the connection and its login fields, the
// transfer types and sort settings, the screen saved at start. Global for the whole run and
// zero until start-up sets it. The local list belongs to client/localfiles and the remote
// directory cache to client/dir_cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "toolkit/screen.h"

// display_mode values.
constexpr int32_t mode_remote = 0;
constexpr int32_t mode_control = 1;
constexpr int32_t mode_local = 2;
constexpr int32_t mode_transfer = 3;

// Sizes of the login and system text buffers.
constexpr size_t login_host_size = 512;
constexpr size_t login_field_size = 128;
constexpr size_t server_system_size = 512;

// Current view: 0 remote panel, 1 control-connection view, 2 local panel, 3 transfer status.
// The transfer watcher switches it while a transfer runs, hence atomic.
extern std::atomic<int32_t> display_mode;
// dir_mode values.
constexpr int32_t dir_mode_raw = 0;
constexpr int32_t dir_mode_parsed = 1;
constexpr int32_t dir_mode_blank = 2;
// How the remote panel shows an entry: the raw listing line, the parsed fields, or nothing.
extern int32_t dir_mode;
// First history line shown in the control-connection view; -1 follows the end.
extern int32_t cc_first_line;
// A blank cell in grey on black.
extern platform::Cell blank_cell;
// The whole screen as it was when the client started, given back at the end.
extern saved_screen* saved_start_screen;
// The cursor position when the client started.
extern uint16_t saved_cursor_row;
extern uint16_t saved_cursor_col;

// 1 while logged in to a site, else 0 (also cleared from the watcher on a failed send).
extern std::atomic<int32_t> Connected;
// Host to log in to.
extern char login_host[login_host_size];
// USER, PASS and ACCT texts and the directory to change to after login ("" for none).
extern char login_user[login_field_size];
extern char login_password[login_field_size];
extern char login_account[login_field_size];
extern char login_directory[login_field_size];
// Credentials for the firewall host; the password is asked while it is empty.
extern char firewall_user[login_field_size];
extern char firewall_password[login_field_size];
// server_type values.
constexpr int32_t server_unknown = 0;
constexpr int32_t server_unix = 1;
constexpr int32_t server_os2 = 2;
constexpr int32_t server_windows_nt = 3;
constexpr int32_t server_wftpd = 4;
// The site's kind, from its SYST reply (server_*).
extern int32_t server_type;
// The site's system reply, or the text saying UNIX is assumed.
extern char server_system[server_system_size];
// Transfer types.
constexpr int32_t type_binary = 1;
constexpr int32_t type_ascii = 2;
// Transfer type the user wants (type_binary, type_ascii) and the one last sent (0 before
// login).
extern int32_t transfer_type_wanted;
extern int32_t transfer_type_current;
// Sort key (0 unsorted, 1 name, 2 extension, 3 size, 4 time) and direction (+1, -1) of the
// remote and the local panel.
extern int32_t remote_sort_mode;
extern int32_t remote_sort_direction;
extern int32_t local_sort_mode;
extern int32_t local_sort_direction;

// Not connected, the directory cache emptied, no system text, binary wanted, the remote sort
// from the option default-sort, ascending.
void reset_connection_state();
