#include "client/remotedir.h"

#include <cstdio>
#include <cstring>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/login.h"
#include "client/popup.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/text.h"

namespace {

// The path of a PWD reply: the text between the first two quote characters, the quote
// being '"' when the line holds one, else '\''. False when there is no such pair.
bool pwd_path(const char* reply, char* path, size_t size) {
    char quote = std::strchr(reply, '"') != nullptr    ? '"'
                 : std::strchr(reply, '\'') != nullptr ? '\''
                                                       : '\0';
    if (quote == '\0') return false;
    debug_log("separator is %c\n", quote);
    const char* first = std::strchr(reply, quote);
    const char* second = std::strchr(first + 1, quote);
    if (second == nullptr) return false;
    std::snprintf(path, size, "%.*s", static_cast<int>(second - first - 1), first + 1);
    return true;
}

// The listing command by server type, into CommandLine.
bool set_listing_command() {
    if (server_type != server_unix || options.use_flags == 0) return set_command("LIST");
    std::string_view flags = option_text(options.ls_flags);
    return set_command("NLST %.*s", static_cast<int>(flags.size()), flags.data());
}

// The end of a listing that cannot be had: the server's answers leave nothing to go on.
int give_up(char* buffer) {
    DeAllocate(buffer);
    Logoff();
    return ftp_failed;
}

} // namespace

int ReadRemoteDirectory(int readtype) {
    platform::reset_event(DataReadySem);
    platform::reset_event(DataDoneSem);
    popup_message(_("   Querying current directory on remote...   "));
    std::snprintf(CommandLine, sizeof CommandLine, "PWD\r\n");
    if (WriteControlConnection() != 0) return ftp_failed;
    char path[remote_path_size];
    if (ReadControlConnection() != 2 || !pwd_path(ReplyLine, path, sizeof path)) {
        Logoff();
        return ftp_failed;
    }

    debug_log("Searching amongst already read dirs, readtype is %d\n", readtype);
    int slot = find_remote_dir(path);
    if (slot >= 0) {
        current_remote_dir = slot;
        if (readtype == read_cached) return 0;
    }

    if (server_type == server_unknown) {
        message_box(box_ok,
                    _("\n Unknown operating system on server: \n    '%s', \n logging out... \n"),
                    server_system);
        Logoff();
        return ftp_failed;
    }

    popup_message(_("   Getting directory listing...   "));
    // Listings always travel in binary; the wanted type is sent again before a transfer.
    if (transfer_type_current == type_ascii) {
        transfer_type_current = type_binary;
        if (SetTransferMode() != 0) return give_up(nullptr);
    }

    char* buffer = static_cast<char*>(Allocate(listing_buffer_size));
    transfer_job job;
    job.handler = CopyToMemory;
    job.buffer = buffer;
    job.stored = 0;
    job.capacity = listing_capacity;
    job.show_progress = 1;
    job.expected_size = 0;
    if (begin_data_connection(&job, Receiver) != 2) return give_up(buffer);
    if (!set_listing_command()) {
        stop_data_thread(&job);
        return give_up(buffer);
    }
    if (start_data_command(&job) != 1) return give_up(buffer);
    wait_data_thread(&job);
    ReadControlConnection();
    if (!control_connection_open()) {
        // The connection went while the listing came; the state is reset already.
        DeAllocate(buffer);
        return ftp_failed;
    }
    if (job.failed) {
        ControlHistoryPrintf(_("[-]The directory listing could not be received"));
        return give_up(buffer);
    }

    buffer[job.stored] = '\0';
    debug_log("buffer to be analyzed: [%s]\n", buffer);
    if (server_type == server_os2) {
        popup_message(_("   Parsing IBM OS/2 FTPD directory listing...   "));
        ParseIbmListing(buffer, slot, path);
    } else {
        popup_message(_("   Parsing UNIX-type directory listing...   "));
        ParseUnixListing(buffer, slot, path);
    }
    remote_dir* dir = current_remote();
    if (dir != nullptr) copy_text(dir->path, sizeof dir->path, path);
    sort_remote_filelist();
    DeAllocate(buffer);
    return 0;
}

int ChangeRemoteDirectory(const char* path) {
    int32_t saved_mode = display_mode;
    if (options.auto_switch_to_control != 0) {
        display_mode = mode_control;
        update_screen(redraw_all);
    }
    if (!set_command("CWD %s", path)) {
        display_mode = saved_mode;
        update_screen(redraw_all);
        return ftp_failed;
    }
    if (WriteControlConnection() != 0) return ftp_failed;
    ReadControlConnection();
    ReadRemoteDirectory(read_cached);
    display_mode = saved_mode;
    update_screen(redraw_all);
    return 0;
}

int SetTransferMode() {
    debug_log("SetTransferMode\n");
    std::snprintf(CommandLine, sizeof CommandLine, "%s",
                  transfer_type_current == type_ascii ? "TYPE A\r\n" : "TYPE I\r\n");
    if (WriteControlConnection() != 0) return 1;
    int r = ReadControlConnection();
    if (r == ftp_lost) return 1;
    if (r != 2) {
        message_box(box_warn | box_ok, _(" The FTP server refused the TYPE command: \n %s "),
                    ReplyLine);
        return 1;
    }
    return 0;
}
