#include "client/dispatch.h"

#include <cstdlib>

#include "client/bookmarks.h"
#include "client/control.h"
#include "client/control_view.h"
#include "client/dir_cache.h"
#include "client/login.h"
#include "client/panel_local.h"
#include "client/panel_remote.h"
#include "client/popup.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/startup.h"
#include "config/keydefs.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/version.h"

namespace {

// Host and change-directory prompts hold 179 characters.
constexpr size_t prompt_buffer_size = 180;

void redraw() {
    update_screen(redraw_all);
}

// The path of the current remote directory; "" while none has been read.
const char* current_remote_path() {
    const remote_dir* dir = current_remote();
    return dir != nullptr ? dir->path : "";
}

// While connected, asks whether to log off; false when the user says No.
bool ask_logoff() {
    if (!Connected) return true;
    return message_box(box_yes_no, _("  Logoff from %s ?  "), login_host) == 1;
}

// After a login: the login bell, then the remote panel when connected, else the
// control-connection view.
void finish_login() {
    if (Connected && options.login_bell) beep(3);
    display_mode = Connected ? mode_remote : mode_control;
    redraw();
}

// Asks for a site address (host[:port][/directory]); false on Esc (after a redraw).
bool ask_host(char* where, size_t size) {
    where[0] = '\0';
    if (prompt_line(_(" Enter hostname[[:port]path] to login into : "), where, size, 0) ==
        entry_esc) {
        redraw();
        return false;
    }
    return true;
}

void show_version() {
    message_box(box_ok, _("\n  ZELK : %s  \n\n  Version%scompiled %s, %s \n"), zelk_description,
                zelk_version, zelk_build_date, zelk_compile_time);
}

} // namespace

void dispatch_key(key_code key) {
    int handled = 0;
    switch (display_mode.load()) {
    case mode_remote: handled = do_key_remote(key); break;
    case mode_control: handled = do_key(key); break;
    case mode_local: handled = do_key_local(key); break;
    default: break; // the transfer status screen has no handler of its own
    }
    if (!handled) handled = do_key_common(key);
    if (!handled) platform::beep_tone(100, 50);
}

int do_key_common(key_code key) {
    switch (key_action_of(key)) {
    case action::bookmarks:
        if (!ask_logoff()) return 1;
        Logoff();
        if (select_bookmark() == 0) {
            redraw();
            return 1;
        }
        if (Login(options.default_port) == 2) ReadRemoteDirectory(read_fresh);
        finish_login();
        return 1;

    case action::login_anonymous: {
        if (!ask_logoff()) return 1;
        Logoff();
        redraw();
        char where[prompt_buffer_size];
        if (!ask_host(where, sizeof where)) return 1;
        char host[128], directory[128];
        int port = 0;
        // An address too long for its parts is refused with a notice, not cut.
        if (ParseHostSpec(where, host, sizeof host, directory, sizeof directory, &port) &&
            LoginAnonymous(host, directory, port) == 2)
            ReadRemoteDirectory(read_fresh);
        finish_login();
        return 1;
    }

    case action::login_named: {
        if (!ask_logoff()) return 1;
        Logoff();
        char where[prompt_buffer_size];
        if (!ask_host(where, sizeof where)) return 1;
        char host[128], directory[128];
        int port = 0;
        if (!ParseHostSpec(where, host, sizeof host, directory, sizeof directory, &port)) {
            finish_login();
            return 1;
        }
        // The user id is typed into a buffer of its own: LoginNamed copies it into login_user.
        char user[login_field_size] = "";
        login_user[0] = '\0';
        if (prompt_line(_(" Enter userid : "), user, sizeof user, 0) == entry_esc) {
            redraw();
            return 1;
        }
        if (LoginNamed(host, user, directory, port) == 2) ReadRemoteDirectory(read_fresh);
        finish_login();
        return 1;
    }

    case action::logoff:
        if (!ask_logoff()) return 1;
        Logoff();
        redraw();
        return 1;

    case action::exit:
        if (message_box(box_yes_no, _("       Exit ZELK ?      ")) != 1) return 1;
        Logoff();
        restore_console();
        std::exit(0);

    case action::autocontrol:
        options.auto_switch_to_control = 1 - options.auto_switch_to_control;
        update_screen(redraw_status);
        return 1;

    case action::change_transfer_mode:
        if (!Connected) return 1;
        transfer_type_wanted = transfer_type_wanted == type_binary ? type_ascii : type_binary;
        update_screen(redraw_status);
        return 1;

    case action::noop:
        if (!Connected) return 1;
        popup_message(_("   Sending NO OPERATION command...   "));
        update_screen(redraw_list | redraw_status);
        SendNoop();
        redraw();
        return 1;

    case action::useflags: options.use_flags = 1 - options.use_flags; return 1;

    case action::directory_mode_raw:
    case action::directory_mode_parsed:
    case action::directory_mode_blank:
        if (!Connected) return 1;
        display_mode = mode_remote;
        dir_mode = key_action_of(key) - action::directory_mode_raw;
        redraw();
        return 1;

    case action::save_bookmark:
        if (!Connected) return 1;
        debug_log("userid = %s\n", login_user);
        if (message_box(box_yes_no,
                        _("  Save directory                       \n\n  %s %s : %s  \n\n  as a "
                          "bookmark?  "),
                        login_user, login_host, current_remote_path()) == 1)
            save_bookmark();
        return 1;

    case action::screen_redraw:
        repaint_screen(); // every cell, so a screen another program garbled is whole again
        redraw();
        return 1;

    case action::change_directory: {
        if (!Connected) return 1;
        char path[prompt_buffer_size];
        copy_text(path, sizeof path, current_remote_path());
        if (prompt_line(_(" Change directory on remote to : "), path, sizeof path, 0) !=
                entry_esc &&
            path[0] != '\0') {
            popup_message(_("   Changing directory on remote...   "));
            ChangeRemoteDirectory(path);
        }
        update_screen(redraw_list | redraw_status);
        return 1;
    }

    case action::general_help: show_help(help_general); return 1;

    case action::version_info: show_version(); return 1;

    default: return 0;
    }
}
