// The options record: every user option, carried byte for byte from zelk.ini through
// zelk.bin into the client, which reads its fields in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int colour_count = 24;
constexpr int key_table_size = 512;

// Indices into colour_attrs.
enum colour_index : int {
    clr_pointer_marked_dir = 0,
    clr_pointer_marked = 1,
    clr_pointer_dir = 2,
    clr_pointer = 3,
    clr_marked_dir = 4,
    clr_marked = 5,
    clr_dir = 6,
    clr_regular_file = 7,
    clr_status = 8,
    clr_status_local = 9,
    clr_transfer_status = 10,
    clr_help = 11,
    clr_dialog_box_text = 12,
    clr_dialog_box_text_warn = 13,
    clr_dialog_box_selected = 14,
    clr_dialog_box_entryfield = 15,
    clr_controlconn_header = 16,
    clr_controlconn_respline = 17,
    clr_controlconn_command = 18,
    clr_controlconn_comment = 19,
    clr_bookmark_background = 20,
    clr_bookmark_pointer = 21,
    clr_viewer_text = 22,
    clr_viewer_header = 23,
};

// In memory the record is host-endian; zelk.bin stores it little-endian, converted
// explicitly field by field when written and read.
struct options_record {
    int32_t debug;
    int32_t transfer_bell;
    int32_t login_bell;
    int32_t transfer_pause;
    int32_t log_transfers;
    int32_t save_bookmark_at_logoff;
    int32_t auto_switch_to_control;
    int32_t default_sort;
    int32_t default_dir_mode;
    char ls_flags[16];
    int32_t use_flags;
    int32_t default_port;
    int32_t firewalling;
    int32_t use_pasv_mode;
    uint8_t reserved[136];
    char anonymous_name[32];
    char anonymous_password[64];
    char proxy_server[64];
    char proxy_login[32];
    char log_transfers_name[300];
    char bookmarks_file[300];
    char default_download_path[300];
    char text_viewer[300];
    uint8_t colour_attrs[colour_count];
    int32_t key_table[key_table_size];
};

static_assert(sizeof(options_record) == 3668);
static_assert(offsetof(options_record, debug) == 0);
static_assert(offsetof(options_record, transfer_bell) == 4);
static_assert(offsetof(options_record, login_bell) == 8);
static_assert(offsetof(options_record, transfer_pause) == 12);
static_assert(offsetof(options_record, log_transfers) == 16);
static_assert(offsetof(options_record, save_bookmark_at_logoff) == 20);
static_assert(offsetof(options_record, auto_switch_to_control) == 24);
static_assert(offsetof(options_record, default_sort) == 28);
static_assert(offsetof(options_record, default_dir_mode) == 32);
static_assert(offsetof(options_record, ls_flags) == 36);
static_assert(offsetof(options_record, use_flags) == 52);
static_assert(offsetof(options_record, default_port) == 56);
static_assert(offsetof(options_record, firewalling) == 60);
static_assert(offsetof(options_record, use_pasv_mode) == 64);
static_assert(offsetof(options_record, reserved) == 68);
static_assert(offsetof(options_record, anonymous_name) == 204);
static_assert(offsetof(options_record, anonymous_password) == 236);
static_assert(offsetof(options_record, proxy_server) == 300);
static_assert(offsetof(options_record, proxy_login) == 364);
static_assert(offsetof(options_record, log_transfers_name) == 396);
static_assert(offsetof(options_record, bookmarks_file) == 696);
static_assert(offsetof(options_record, default_download_path) == 996);
static_assert(offsetof(options_record, text_viewer) == 1296);
static_assert(offsetof(options_record, colour_attrs) == 1596);
static_assert(offsetof(options_record, key_table) == 1620);

// The program's one options record (all zero until loaded).
extern options_record options;

// A fixed-width text option as the text it holds: up to its first NUL, or the whole field
// when the text fills it.
template <size_t N> constexpr std::string_view option_text(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return {field, n};
}
