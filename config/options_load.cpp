/*
 * Builds the global options record from ini text. load_options reads the file, passes its text to
 * fill_options and then frees it. fill_options clears the record, then takes colours, general
 * options and network settings through small readers that each carry their own default, and ends
 * with the key table. The order matters: later steps count on the cleared record, and one setting
 * decides whether another is read.
 */
#include "config/options_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ini.h"
#include "config/keydefs.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

// The position is the colour index: fill_options uses it for the name, the default and the place
// in colour_attrs. A name inserted here needs its default at the same place in default_colours.
const char* const colour_key_names[colour_count] = {
    "pointer-marked-dir",
    "pointer-marked",
    "pointer-dir",
    "pointer",
    "marked-dir",
    "marked",
    "dir",
    "regular-file",
    "status",
    "status-local",
    "transfer-status",
    "help",
    "dialog-box-text",
    "dialog-box-text-warn",
    "dialog-box-selected",
    "dialog-box-entryfield",
    "controlconn-header",
    "controlconn-respline",
    "controlconn-command",
    "controlconn-comment",
    "bookmark-background",
    "bookmark-pointer",
    "viewer-text",
    "viewer-header",
};

// Matched to colour_key_names by position: "pointer-marked-dir" has 0x3E, "regular-file" 0x07 and
// "help" 0x30.
const unsigned char default_colours[colour_count] = {
    0x3E, 0x3E, 0x30, 0x30, 0x0E, 0x0E, 0x02, 0x07, 0x17, 0x1F, 0x17, 0x30,
    0x17, 0x47, 0x7F, 0x30, 0x17, 0x07, 0x0A, 0x0C, 0x70, 0x30, 0x07, 0x30,
};

namespace {

// Every value is field 1 of its key's value.
constexpr int value_field = 1;

void read_bool(const char* text, const char* section, const char* key, int32_t* field,
               int fallback) {
    int value = fallback;
    // The result is ignored: value already holds the fallback, and this relies on get_bool leaving
    // it alone when it finds no usable word.
    get_bool(text, section, key, value_field, &value);
    *field = value;
}

// An integer set to 0, missing or malformed keeps its default.
void read_int(const char* text, const char* section, const char* key, int32_t* field,
              int fallback) {
    int value = 0;
    *field = get_int(text, section, key, value_field, &value) ? value : fallback;
}

// A found field (even an empty one) replaces the default, cut to the field's width.
template <size_t N>
void read_string(const char* text, const char* section, const char* key, char (&field)[N],
                 const char* fallback) {
    // The value is read at full ini width first, so that copy_text alone does the cutting to the
    // field's width.
    char value[ini_value_size];
    const char* src =
        get_string(text, section, key, value_field, value, sizeof value) ? value : fallback;
    memset(field, 0, N); // the bytes behind the text are zero in zelk.bin
    copy_text(field, N, src);
}

// A word that is missing or none of the six counts as true.
bool reads_false(const char* text, const char* section, const char* key) {
    int value = 1;
    // Both conditions are needed: only a word that was recognised and means false switches a flag
    // off.
    return get_bool(text, section, key, value_field, &value) && value == 0;
}

} // namespace

void fill_options(const char* text) {
    // Members that nothing below sets stay zero, and ls_flags gets its terminating NUL from here.
    memset(&options, 0, sizeof options);

    for (int i = 0; i < colour_count; ++i) {
        unsigned char c;
        // c has no initial value and is used only when get_colour succeeds.
        options.colour_attrs[i] = get_colour(text, "colours", colour_key_names[i], value_field, &c)
                                      ? c
                                      : default_colours[i];
    }

    read_bool(text, "options", "debug", &options.debug, 0);
    read_bool(text, "options", "transfer-bell", &options.transfer_bell, 1);
    read_bool(text, "options", "login-bell", &options.login_bell, 1);
    read_bool(text, "options", "transfer-pause", &options.transfer_pause, 1);
    read_bool(text, "options", "log-transfers", &options.log_transfers, 1);
    read_bool(text, "options", "save-bookmark-at-logoff", &options.save_bookmark_at_logoff, 0);
    read_bool(text, "options", "auto-switch-to-control", &options.auto_switch_to_control, 0);
    read_int(text, "options", "default-sort", &options.default_sort, 0);
    read_int(text, "options", "default-dir-mode", &options.default_dir_mode, 1);

    // One of -lLa, -lL, -la and -l; the record is zero, so the text ends there.
    int n = 0;
    options.ls_flags[n++] = '-';
    options.ls_flags[n++] = 'l';
    // With both keys missing the result is "-lLa"; with dereference-links false and show-dotted
    // missing it is "-la".
    if (!reads_false(text, "options", "dereference-links")) options.ls_flags[n++] = 'L';
    options.use_flags = 1;
    if (!reads_false(text, "options", "show-dotted")) options.ls_flags[n++] = 'a';

    read_int(text, "network", "default-port", &options.default_port, 21);
    // A port no connection can use counts as missing.
    if (options.default_port < 1 || options.default_port > 65535) options.default_port = 21;
    read_int(text, "network", "firewalling", &options.firewalling, 0);
    read_bool(text, "network", "use-PASV-mode", &options.use_pasv_mode, 0);
    read_string(text, "network", "anonymous-name", options.anonymous_name, "anonymous");
    read_string(text, "network", "anonymous-password", options.anonymous_password, "");
    read_string(text, "network", "proxy-server", options.proxy_server, "");
    read_string(text, "network", "proxy-login", options.proxy_login, "");

    read_string(text, "options", "text-viewer", options.text_viewer, "tedit.exe");
    // Needs log_transfers, so it must come after that option is read. When logging is off the name
    // stays empty, without even its default.
    if (options.log_transfers == 1)
        read_string(text, "options", "log-transfers-name", options.log_transfers_name, "zelk.fls");
    read_string(text, "options", "bookmarks-file", options.bookmarks_file, "zelk.mrk");
    read_string(text, "options", "default-download-path", options.default_download_path, "");

    // The defaults go in first so that the user's definitions replace them; in reverse order they
    // would overwrite the user's keys.
    set_default_keys();
    read_key_definitions(text);
}

// The text belongs to this function: load_ini_file hands it over through the pointer, and it is
// released once fill_options has finished. A failed load ends the program here, so fill_options is
// not run on a missing text.
void load_options(const char* ini_path) {
    char* text = nullptr;
    if (load_ini_file(ini_path, &text) != ini_loaded) {
        // The file is named: which of the user's zelk.ini files failed matters.
        print_tty(_("\nfatal error loading zelk.ini file '%s'; terminating\n"),
                  printable_text(ini_path).c_str());
        exit(1);
    }
    fill_options(text);
    DeAllocate(text);
}
