/*
 * Holds the client's global state and puts its connection part back to logged out. The login
 * fields, server_type and transfer_type_current keep their values across reset_connection_state.
 */
#include "client/session.h"

#include "client/dir_cache.h"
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
int32_t server_type = server_unknown;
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
    transfer_type_wanted = type_binary;
    // Taken from the options, so they must be loaded before this runs; init calls load_options
    // first.
    remote_sort_mode = options.default_sort;
    remote_sort_direction = 1;
}
