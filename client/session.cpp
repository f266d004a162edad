#include "client/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/history.h"
#include "client/listing.h"
#include "client/screen_update.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"

std::atomic<int32_t> display_mode{0};
int32_t dir_mode = 0;
int32_t cc_first_line = 0;
platform::Cell blank_cell{0, 0};
saved_screen* saved_start_screen = nullptr;
uint16_t saved_cursor_row = 0;
uint16_t saved_cursor_col = 0;

std::atomic<int32_t> Connected{0};
char login_host[login_host_size];
char login_user[login_field_size];
char login_password[login_field_size];
char login_account[login_field_size];
char login_directory[login_field_size];
char firewall_user[login_field_size];
char firewall_password[login_field_size];
int32_t server_type = 0;
char server_system[server_system_size];
int32_t transfer_type_wanted = 0;
int32_t transfer_type_current = 0;
int32_t remote_sort_mode = 0;
int32_t remote_sort_direction = 0;
int32_t local_sort_mode = 0;
int32_t local_sort_direction = 0;

void reset_connection_state() {
    Connected = 0;
    reset_remote_dirs();
    server_system[0] = '\0';
    transfer_type_wanted = 1;
    remote_sort_mode = options.default_sort;
    remote_sort_direction = 1;
}

namespace ftp_pending {

void InitNetwork() {}

bool ParseHostSpec(const char* spec, char* host, size_t host_size, char* directory,
                   size_t directory_size, int* port) {
    const char* colon = std::strchr(spec, ':');
    const char* slash = std::strchr(spec, '/');
    size_t host_length = std::strlen(spec);
    if (colon != nullptr) host_length = std::min(host_length, static_cast<size_t>(colon - spec));
    if (slash != nullptr) host_length = std::min(host_length, static_cast<size_t>(slash - spec));
    const char* dir = slash != nullptr ? slash : "";
    *port = options.default_port;
    if (colon != nullptr) {
        long value = std::strtol(colon + 1, nullptr, 10);
        if (value >= 1 && value <= 65535) *port = static_cast<int>(value);
    }
    if (host_length >= host_size || std::strlen(dir) >= directory_size) {
        host[0] = '\0';
        directory[0] = '\0';
        return false;
    }
    std::snprintf(host, host_size, "%.*s", static_cast<int>(host_length), spec);
    std::snprintf(directory, directory_size, "%s", dir);
    return true;
}

int Login(int) {
    display_mode = mode_control;
    ControlHistoryPrintf(_("[-]Cannot log in to %s: this build has no FTP dialogue"), login_host);
    return 7;
}

namespace {
void fill_login(const char* host, const char* user, const char* directory) {
    std::snprintf(login_host, sizeof login_host, "%s", host);
    std::snprintf(login_user, sizeof login_user, "%s", user);
    login_password[0] = '\0';
    login_account[0] = '\0';
    std::snprintf(login_directory, sizeof login_directory, "%s", directory);
}
} // namespace

int LoginAnonymous(const char* host, const char* directory, int port) {
    char name[sizeof options.anonymous_name + 1];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof options.anonymous_name),
                  options.anonymous_name);
    fill_login(host, name, directory);
    return Login(port);
}

int LoginNamed(const char* host, const char* user, const char* directory, int port) {
    fill_login(host, user, directory);
    return Login(port);
}

int Logoff() {
    Connected = 0;
    update_screen(redraw_all);
    return 2;
}

int SendCommand(const char*) {
    return 7;
}
int SendNoop() {
    return 7;
}
int ChangeRemoteDirectory(const char*) {
    return 7;
}
int ReadRemoteDirectory(int) {
    return 7;
}
int select_bookmark() {
    return 0;
}
void save_bookmark() {}

} // namespace ftp_pending
