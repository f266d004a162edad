#include "client/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "client/bookmarks.h"
#include "client/dispatch.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/login.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/startup_options.h"
#include "platform/console.h"
#include "platform/data_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/version.h"

namespace {

// The anonymous password of the sample zelk.ini, which stands for the user's e-mail address.
constexpr const char* password_placeholder = "fill-in-own-contact";

void banner() {
    char line[256];
    put_tty("\r\n");
    std::snprintf(line, sizeof line, "ZELK : %s\r\n\r\n", zelk_description);
    put_tty(line);
    std::snprintf(line, sizeof line, _("Version%sof %s, %s\r\n"), zelk_version, zelk_build_date,
                  zelk_banner_time);
    put_tty(line);
}

void load_options(const char* program) {
    if (read_options(program) == 0) return;
    if (read_options(program) == 0) return;
    // Which options file failed, and why, before the general message.
    put_tty((options_problem() + "\r\n").c_str());
    put_tty(_("Failed to read/convert zelk.ini.\r\ncheck your PATH for old versions of ZELK.EXE "
              "and ZELK-OPT.EXE\r\n"));
    std::exit(1);
}

bool password_is_placeholder() {
    return option_text(options.anonymous_password) == password_placeholder;
}

void open_log() {
    char name[64];
    std::snprintf(name, sizeof name, "zelk.dbg.%d", static_cast<int>(getpid()));
    open_debug_log(name); // a log that cannot be opened stays silent
}

// The login the command line asks for, and the first remote listing after it.
void command_line_login(int argc, char** argv) {
    char host[128] = "", directory[512] = "";
    int port = options.default_port;
    // A site address too long for its buffers is refused (with a notice): a cut host
    // or directory would name another place.
    bool usable =
        argc < 2 || ParseHostSpec(argv[1], host, sizeof host, directory, sizeof directory, &port);
    debug_log("argv[1]={%s}, buf1={%s}, buf2={%s}, port=%d\n", argc >= 2 ? argv[1] : "(null)", host,
              directory, port);
    if (!usable) return;
    int result = 0;
    if (argc < 2) {
        if (select_bookmark() == 0) return;
        result = Login(options.default_port);
    } else if (argc == 2) {
        result = LoginAnonymous(host, directory, port);
    } else {
        result = LoginNamed(host, argv[2], directory, port);
    }
    if (result == 2) ReadRemoteDirectory(read_fresh);
}

// Whether the text begins with a URL scheme and "://" (ftp://host/pub): a site address
// here is a host name, and a URL taken as one would be looked up, with the anonymous
// password sent to whatever its first part names.
bool is_url(const char* text) {
    const char* p = text;
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
           *p == '+' || *p == '-' || *p == '.')
        ++p;
    return std::strncmp(p, "://", 3) == 0;
}

// Ends the program before any file or name is looked at when the arguments are no site
// address: more than two, an option (-h, --help or anything else with a leading '-'), or a URL.
void check_arguments(int argc, char** argv) {
    if (argc > 3) {
        usage();
        std::exit(1);
    }
    if (argc < 2) return;
    const char* first = argv[1];
    if (first[0] == '-') {
        usage();
        const bool help = std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0;
        std::exit(help ? 0 : 1);
    }
    if (is_url(first)) {
        put_tty(_("\r\nzelk takes a host name, not a URL: hostname[:[port]directory]\r\n"));
        std::exit(1);
    }
}

} // namespace

void usage() {
    put_tty(_("\r\nUsage : zelk [hostname[:[port]directory]] [user id]\r\n\r\n"));
}

void init_screen() {
    start_full_screen();
    set_base_redraw(redraw_current_view);
    dir_mode = options.default_dir_mode;
    blank_cell = platform::Cell{' ', 0x07};
    init_control_history();
    cc_first_line = -1;
    display_mode = mode_control;
    saved_start_screen = save_screen();
    int row = 0, col = 0;
    platform::get_cursor_pos(&row, &col);
    saved_cursor_row = static_cast<uint16_t>(row);
    saved_cursor_col = static_cast<uint16_t>(col);
    show_cursor(0);
}

void init(int argc, char** argv) {
    // The bookmarks file is named from here, whatever directory the client changes to later.
    platform::note_start_dir();
    banner();
    check_arguments(argc, argv);
    load_options(argc > 0 ? argv[0] : nullptr);
    if (password_is_placeholder()) {
        put_tty(_("\r\nYou have to customize zelk.ini prior to running ZELK. \r\nAs a minimum, "
                  "you should set your e-mail address.\r\n"));
        std::exit(1);
    }
    platform::keyboard_raw_mode();
    if (options.debug) open_log();
    debug_log("-------------------starting-----------------\n");

    reset_connection_state();
    init_screen();
    local_sort_mode = sort_by_name;
    local_sort_direction = 1;
    InitNetwork();

    ControlHistoryPrintf(_("[-]init() done......"));
    update_screen(redraw_all);

    command_line_login(argc, argv);
    if (Connected && options.login_bell) beep(3);

    // One drive here: the whole option is the directory; a failure leaves the current one.
    if (options.default_download_path[0] != '\0') {
        platform::set_current_dir(std::string(option_text(options.default_download_path)));
    }

    display_mode = mode_local;
    build_local_filelist(nullptr);
    display_mode = Connected ? mode_remote : mode_control;
    update_screen(redraw_all);
}

void restore_console() {
    debug_log("--------------------- normal end --------------------\n");
    if (saved_start_screen != nullptr) {
        restore_screen(saved_start_screen);
        saved_start_screen = nullptr;
    }
    platform::set_cursor_pos(saved_cursor_row, saved_cursor_col);
    show_cursor(1);
    platform::console_end();
    platform::keyboard_restore();
}

void main_loop() {
    for (;;) dispatch_key(get_key());
}
