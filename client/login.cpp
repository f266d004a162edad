#include "client/login.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/bookmarks.h"
#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/popup.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/server_wait.h"
#include "client/session.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/entry.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/text.h"

namespace {

// Copies a login argument into its field; a value that does not fit is refused rather
// than cut, since a cut host or directory names another place.
bool copy_field(char* field, size_t size, const char* value, const char* what) {
    size_t n = std::strlen(value);
    if (n >= size) {
        ControlHistoryPrintf(_("[-]The %s is too long (at most %zu characters)"), what, size - 1);
        return false;
    }
    copy_text(field, size, {value, n});
    return true;
}

// exchange's result when the command could not be sent (the connection is gone then).
constexpr int not_sent = -1;

// Sends one command of the login and reads its reply class; not_sent when it cannot be sent.
int exchange() {
    if (WriteControlConnection() != 0) return not_sent;
    return ReadControlConnection();
}

// Gives up a login whose dialogue cannot go on: QUIT when the connection still stands.
int abandon(int result) {
    if (control_connection_open()) CloseControlConnection();
    return result;
}

} // namespace

int32_t server_type_of(const char* syst_line) {
    char lower[server_system_size];
    size_t n = 0;
    for (; syst_line[n] != '\0' && n < sizeof lower - 1; ++n) lower[n] = ascii_lower(syst_line[n]);
    lower[n] = '\0';
    static const struct {
        const char* text;
        int32_t type;
    } kinds[] = {{"unix", server_unix},
                 {"os/2", server_os2},
                 {"windows_nt", server_windows_nt},
                 {"msdos a n (wftpd", server_wftpd}};
    for (const auto& k : kinds)
        if (std::strstr(lower, k.text) != nullptr) return k.type;
    return server_unknown;
}

int Login(int port) {
    display_mode = mode_control;
    if (OpenControlConnection(port) == ftp_failed) return abandon(ftp_failed);
    update_screen(redraw_history);

    if (options.firewalling != 0) {
        if (firewall_password[0] == '\0') {
            copy_text(firewall_user, sizeof firewall_user, option_text(options.proxy_login));
            if (prompt_line(_(" Enter your FIREWALL userid: "), firewall_user, sizeof firewall_user,
                            0) != entry_enter) {
                Logoff();
                return abandon(ftp_failed);
            }
            if (prompt_line(_(" Enter your FIREWALL password: "), firewall_password,
                            sizeof firewall_password, entry_mask) != entry_enter) {
                // Half a password must not count as given: ask again next time.
                firewall_password[0] = '\0';
                Logoff();
                return abandon(ftp_failed);
            }
        }
        // The firewall's own answers are not examined: the site's USER tells.
        if (!set_command("USER %s", firewall_user)) return abandon(ftp_failed);
        exchange();
        if (!set_command("PASS %s", firewall_password)) return abandon(ftp_failed);
        exchange();
        if (!set_command("SITE %s", login_host)) return abandon(ftp_failed);
        exchange();
    }

    if (!set_command("USER %s", login_user)) return abandon(ftp_failed);
    int r = exchange();
    if (r == not_sent) return ftp_failed;
    if (r == 3) {
        if (!set_command("PASS %s", login_password)) return abandon(ftp_failed);
        r = exchange();
        if (r == not_sent) return ftp_failed;
    }
    if (r != 2 && r != 3) return abandon(ftp_lost);
    if (r == 3) {
        if (!set_command("ACCT %s", login_account)) return abandon(ftp_failed);
        r = exchange();
        if (r == not_sent) return ftp_failed;
        // A refused account is a refused login, not a session that merely looks open.
        if (r != 2) return abandon(ftp_lost);
    }
    ControlHistoryPrintf(_("[-]Successfully logged in as '%s@%s'"), login_user, login_host);

    std::snprintf(CommandLine, sizeof CommandLine, "SYST\r\n");
    r = exchange();
    if (r == not_sent) return ftp_failed;
    if (r != 2) {
        server_type = server_unix;
        std::snprintf(server_system, sizeof server_system, "%s",
                      _("cannot determine system type; UNIX assumed"));
    } else {
        std::snprintf(server_system, sizeof server_system, "%.*s",
                      static_cast<int>(sizeof server_system - 1), ReplyLine);
        server_type = server_type_of(server_system);
    }

    transfer_type_current = type_binary;
    if (SetTransferMode() != 0) return abandon(ftp_failed);

    if (login_directory[0] != '\0') {
        if (set_command("CWD %s", login_directory)) {
            if (exchange() == not_sent) return ftp_failed;
        } else if (!control_connection_open()) {
            return ftp_failed;
        }
    }
    if (!control_connection_open()) return ftp_failed;

    Connected = 1;
    PasvMode = options.use_pasv_mode != 0 ? 1 : 0;
    return SendNoop();
}

int Logoff() {
    if (options.auto_switch_to_control != 0) {
        display_mode = mode_control;
        update_screen(redraw_history);
    }
    if (Connected) {
        popup_message(_("   Disconnecting from %s   "), login_host);
        if (options.save_bookmark_at_logoff != 0) {
            const remote_dir* dir = current_remote();
            if (message_box(box_yes_no,
                            _("  Save directory                       \n\n  %s %s : %s  \n\n  "
                              "as a bookmark?  "),
                            login_user, login_host, dir != nullptr ? dir->path : "") == 1)
                save_bookmark();
        }
        CloseControlConnection();
    }
    Connected = 0;
    update_screen(redraw_all);
    return 2;
}

void InitNetwork() {
    // A server that closes its end makes a send fail; it must not end the client.
    platform::ignore_broken_pipe();
    init_server_waits();
    init_data_connections();
    firewall_password[0] = '\0';
}

int LoginAnonymous(const char* host, const char* directory, int port) {
    char name[sizeof options.anonymous_name + 1];
    char password[sizeof options.anonymous_password + 1];
    copy_text(name, sizeof name, option_text(options.anonymous_name));
    copy_text(password, sizeof password, option_text(options.anonymous_password));
    if (!copy_field(login_host, sizeof login_host, host, _("host name")) ||
        !copy_field(login_user, sizeof login_user, name, _("user id")) ||
        !copy_field(login_password, sizeof login_password, password, _("password")) ||
        !copy_field(login_directory, sizeof login_directory, directory, _("directory")))
        return ftp_failed;
    login_account[0] = '\0';
    return Login(port);
}

int LoginNamed(const char* host, const char* user, const char* directory, int port) {
    if (!copy_field(login_host, sizeof login_host, host, _("host name")) ||
        !copy_field(login_user, sizeof login_user, user, _("user id")) ||
        !copy_field(login_directory, sizeof login_directory, directory, _("directory")))
        return ftp_failed;
    login_account[0] = '\0';
    login_password[0] = '\0';
    if (prompt_line(_(" Enter your password : "), login_password, sizeof login_password,
                    entry_mask) != entry_enter) {
        login_password[0] = '\0';
        return ftp_failed;
    }
    return Login(port);
}

bool ParseHostSpec(const char* hostspec, char* host, size_t host_size, char* directory,
                   size_t directory_size, int* port) {
    const char* colon = std::strchr(hostspec, ':');
    const char* slash = std::strchr(hostspec, '/');
    size_t host_len = std::strlen(hostspec);
    if (colon != nullptr) host_len = std::min<size_t>(host_len, colon - hostspec);
    if (slash != nullptr) host_len = std::min<size_t>(host_len, slash - hostspec);
    size_t dir_len = slash != nullptr ? std::strlen(slash) : 0;

    *port = options.default_port;
    if (colon != nullptr) {
        // Decimal as the standard conversion reads it (white space, a sign, digits), but
        // without overflow: anything outside 1-65535 is no port.
        const char* p = colon + 1;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 65535) break;
        }
        if (!negative && value >= 1 && value <= 65535) *port = static_cast<int>(value);
    }

    if (host_len >= host_size || dir_len >= directory_size) {
        if (host_size > 0) host[0] = '\0';
        if (directory_size > 0) directory[0] = '\0';
        ControlHistoryPrintf(_("[-]Site address too long: \"%.60s...\""), hostspec);
        return false;
    }
    copy_text(host, host_size, {hostspec, host_len});
    copy_text(directory, directory_size, {slash != nullptr ? slash : "", dir_len});
    return true;
}
