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

// Whether the listing command is NLST with the ls flags (UNIX servers with use_flags).
bool listing_with_flags() {
    return server_type == server_unix && options.use_flags != 0;
}

// The listing command into CommandLine: NLST with the flags, or plain LIST.
bool set_listing_command(bool with_flags) {
    if (!with_flags) return set_command("LIST");
    std::string_view flags = option_text(options.ls_flags);
    return set_command("NLST %.*s", static_cast<int>(flags.size()), flags.data());
}

// Opens the data connection and sends the listing command: the class of the preliminary
// reply (1 when the listing follows), or 7; on anything but 1 the data thread has ended.
int start_listing(transfer_job* job, bool with_flags) {
    if (begin_data_connection(job, Receiver) != 2) return ftp_failed;
    if (!set_listing_command(with_flags)) {
        stop_data_thread(job);
        return ftp_failed;
    }
    return start_data_command(job);
}

// The end of a listing that cannot be had: the server's answers leave nothing to go on.
int give_up(char* buffer) {
    DeAllocate(buffer);
    Logoff();
    return ftp_failed;
}

// What arrived of a listing that did not come whole is still shown, and the history says
// why it is not all there.
void tell_listing_fault(const transfer_job& job, int final_reply) {
    if (job.cut) {
        ControlHistoryPrintf(_("[-]The directory listing is longer than %d MiB; the rest is not "
                               "shown"),
                             static_cast<int>(listing_limit >> 20));
        message_box(box_ok,
                    _(" The directory listing is longer than %d MiB: \n only its first %d MiB "
                      "are shown. "),
                    static_cast<int>(listing_limit >> 20), static_cast<int>(listing_limit >> 20));
    } else if (job.failed) {
        ControlHistoryPrintf(_("[-]The data connection broke: the directory listing is "
                               "incomplete"));
    } else if (final_reply != 2) {
        ControlHistoryPrintf(_("[-]The server reports a failure: the directory listing may be "
                               "incomplete"));
    }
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

    // The buffer grows as the listing arrives, up to listing_limit; a NUL always fits behind.
    transfer_job job;
    job.handler = CopyToMemory;
    job.buffer = static_cast<char*>(Allocate(listing_buffer_size));
    job.stored = 0;
    job.capacity = listing_buffer_size - 1;
    job.grow_limit = listing_limit;
    job.show_progress = 1;
    job.expected_size = 0;
    const bool with_flags = listing_with_flags();
    int r = start_listing(&job, with_flags);
    // Servers that know no ls flags refuse them (pure-ftpd, pyftpdlib): the plain LIST
    // they all know follows at once.
    if (r == 5 && with_flags && control_connection_open()) r = start_listing(&job, false);
    if (r != 1) {
        if (!control_connection_open()) {
            DeAllocate(job.buffer);
            return ftp_failed;
        }
        return give_up(job.buffer);
    }
    wait_data_thread(&job);
    const int final_reply = ReadControlConnection();
    if (!control_connection_open()) {
        // The connection went while the listing came (or the wait for it was given up);
        // the history says why and the state is reset already.
        DeAllocate(job.buffer);
        return ftp_failed;
    }
    if (!job.connected) {
        // No data connection came up: nothing to show, but the session goes on.
        ControlHistoryPrintf(_("[-]The directory listing could not be received"));
        DeAllocate(job.buffer);
        return ftp_failed;
    }

    char* buffer = job.buffer;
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
    tell_listing_fault(job, final_reply);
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
