/*
 * Downloads one remote file into the local directory and watches the keyboard while it moves. The
 * local side is settled first, by creating the file or asking about an existing one; then the data
 * connection is opened, REST is sent if resuming, and RETR starts the data. From there
 * finish_watched_transfer runs WatchTransfer in its own thread beside the data thread. Key presses
 * travel through skip_current and abort_all, which the download and the batch loop check
 * afterwards.
 */
#include "client/transfer_download.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/names.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "client/transfer_common.h"
#include "platform/codepage.h"
#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/drive.h"
#include "toolkit/entry.h"
#include "toolkit/format.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

std::atomic<int32_t> skip_current{0};
std::atomic<int32_t> abort_all{0};

namespace {

// How often the watcher looks at the keyboard and redraws.
constexpr int32_t watch_interval_ms = 300;

// The local file a download writes, as the existing-file question left it.
struct local_file {
    int fd = -1;
    int64_t offset = 0;   // bytes to keep: the resume offset
    bool created = false; // this download made the file
};

// The error number comes in as an argument, so that converting the name for display cannot change
// it before strerror reads it.
void error_box(const char* format, const char* name, int err) {
    message_box(box_warn | box_ok, format, platform::display_text(name).c_str(),
                std::strerror(err));
}

// Creates the file under its name; false after telling why it could not be.
bool create_local(const char* path, local_file* f) {
    f->fd = platform::create_new_file(path);
    if (f->fd < 0) {
        error_box(_("\n Cannot create local file '%s': \n %s \n"), path, errno);
        return false;
    }
    f->created = true;
    f->offset = 0;
    return true;
}

// The question about a local file of that name; false when the download is not to go on.
bool settle_existing(const file_entry& entry, const char* path, local_file* f) {
    beep(1);
    f->fd = platform::open_existing_file(path);
    if (f->fd < 0) {
        error_box(_("\n Cannot open local file '%s' for writing: \n %s \n"), path, errno);
        return false;
    }
    const std::string shown = platform::display_text(path);
    const int64_t local = platform::file_length(f->fd);
    const long long l = local, r = entry.size;
    enum { esc, go_on, overwrite, rename };
    int answer;
    // Continuing is offered only when the remote file is larger. With 600 local bytes and 1000
    // remote ones the download can go on at 600; at 1000 and 1000 only overwriting or renaming is
    // left.
    if (entry.size > local) {
        const int choice = ask_choice(
            box_warn,
            _("\n File '%s' already exists! \n It is SMALLER than remote file. \n "
              "(Local file: %lld bytes, remote file: %lld bytes) \n Select "
              "\"Continue\" to continue interrupted download \n Esc - cancel "
              "transfer \n"),
            _(" Continue \n Overwrite local file \n Rename local file "), shown.c_str(), l, r);
        // The two boxes number their choices differently: 1 means continue here but overwrite in
        // the other box. Both are mapped to the same answers, and a number outside the choices
        // counts as Esc.
        answer = choice == 1 ? go_on : choice == 2 ? overwrite : choice == 3 ? rename : esc;
    } else {
        const int choice = ask_choice(
            box_warn,
            entry.size == local
                ? _("\n File '%s' already exists!\n It has the same size as remote file. \n "
                    "(Local file: %lld bytes, remote file: %lld bytes) \n Esc - cancel transfer \n")
                : _("\n File '%s' already exists!\n It is BIGGER than remote file. \n (Local "
                    "file: %lld bytes, remote file: %lld bytes) \n Esc - cancel transfer \n"),
            _(" Overwrite local file \n Rename local file "), shown.c_str(), l, r);
        answer = choice == 1 ? overwrite : choice == 2 ? rename : esc;
    }

    switch (answer) {
    // Only the offset is noted; the file position is moved later, once the server has accepted
    // REST.
    case go_on: f->offset = local; return true;
    case overwrite:
        // The file is emptied but created stays false, so download will not delete a file that was
        // there before it.
        if (platform::truncate_file(f->fd, 0)) return true;
        error_box(_("\n Cannot open local file '%s' for writing: \n %s \n"), path, errno);
        break;
    case rename: {
        // The file is closed before its name is changed. Once the old file has moved away its
        // former name is free, and create_local makes a new file there that does count as created
        // by this download.
        platform::close_file(f->fd);
        f->fd = -1;
        char to[entry_name_max + 1];
        copy_text(to, sizeof to, path);
        if (prompt_line(_(" Please rename local file : "), to, sizeof to, 0) == entry_esc)
            return false;
        if (int err = platform::rename_file(path, to); err != 0) {
            ControlHistoryPrintf(_("[-]Cannot rename '%s': %s"), path, std::strerror(err));
            return false;
        }
        return create_local(path, f);
    }
    default: break;
    }
    platform::close_file(f->fd);
    f->fd = -1;
    return false;
}

// The listing's date and time on the file; nothing when the listing gave no date.
void stamp_file(int fd, const file_entry& entry) {
    if (entry.month == 0 || entry.day == 0) return;
    // The entry counts years from 1900, so 124 becomes 2024.
    time_t when = platform::local_time_of(entry.year + 1900, entry.month, entry.day, entry.hour,
                                          entry.minute);
    int rc = platform::set_open_file_time(fd, when);
    debug_log("setting timestamp, rc=%d\n", rc);
}

const char* current_remote_path() {
    remote_dir* dir = current_remote();
    return dir != nullptr ? dir->path : "";
}

// The whole download; created tells whether it made the local file.
int download(const file_entry& entry, bool* created) {
    *created = false;
    abort_all = 0;
    skip_current = 0;
    char path[entry_name_max + 1];
    if (!control_connection_open() || !local_path_for(entry.name, path, sizeof path)) return -1;
    // Done before the local file is touched or the user is asked, so a refused type leaves the
    // local side as it was.
    if (!sync_transfer_type()) return -1;

    local_file f;
    if (!platform::name_exists(path)) {
        if (!create_local(path, &f)) return -1;
    } else if (!settle_existing(entry, path, &f)) {
        return -1;
    }
    *created = f.created;

    transfer_job job;
    job.handler = WriteToFile;
    job.file = f.fd;
    job.show_progress = 0;
    job.expected_size = entry.size;
    job.ascii = transfer_type_current == type_ascii ? 1 : 0;
    int final_reply = ftp_failed;
    // Once this succeeds a data thread is waiting, so a failure in the REST or RETR step below has
    // to end it with stop_data_thread.
    bool started = begin_data_connection(&job, Receiver) == 2;
    if (started && f.offset != 0) {
        started = set_command("REST %lld", static_cast<long long>(f.offset)) &&
                  WriteControlConnection() == 0;
        // A reply of class 3, such as 350, accepts the offset. For 600 bytes kept, the file is
        // then positioned at 600 and current_offset grows by 600, so the progress bar starts from
        // there.
        int r = started ? ReadControlConnection() : ftp_lost;
        if (r == 3) {
            started = platform::seek_file(f.fd, f.offset);
            if (started) transfer_stats.current_offset += f.offset;
        } else if (r != ftp_lost) {
            // Refused: the file starts over, and nothing of the old content may stay
            // behind the new bytes.
            started = platform::truncate_file(f.fd, 0);
        } else {
            started = false;
        }
        if (!started) stop_data_thread(&job);
    }
    if (started) {
        init_transfer_stats();
        started = command_with_name("RETR", entry.name, CommandLine, sizeof CommandLine);
        if (!started) stop_data_thread(&job);
    }
    // A preliminary reply of class 1, such as 150, marks the point where data may have reached the
    // file. The cleanup below depends on this: a partial file is kept from here on, and a later
    // download can offer to continue it.
    const bool data_came = started && start_data_command(&job) == 1;
    if (data_came) final_reply = finish_watched_transfer(&job);

    bool ok = data_came && transfer_went_through(job, final_reply);
    // The stamp needs the open descriptor, so it comes before the close.
    if (ok) stamp_file(f.fd, entry);
    // A write error may surface only at the close, so a failed close makes the download a failure
    // too.
    if (platform::close_file(f.fd) != 0) ok = false;
    if (data_came && !ok && skip_current == 0)
        ControlHistoryPrintf(_("[-]'%s' was not received whole"), path);
    // A file made for a transfer that never began holds nothing of it: it would only look
    // like an empty file that came down.
    if (!data_came && f.created && platform::delete_file(path) == 0) *created = false;
    if (!ok) return -1;
    // The size logged is the whole listed size, even after a resume. The minus sign marks a
    // download; uploads log a plus.
    LogTransfer("%8lld (%6lld B/s) - %s:%s/%s\n", static_cast<long long>(entry.size),
                static_cast<long long>(transfer_stats.average_speed.load()), login_host,
                current_remote_path(), entry.name);
    return 0;
}

// S or Q: the server is told to abort, the data connection ends, and the reply to ABOR
// that comes first is read (the one still owed is the starter's).
void abort_transfer(transfer_job* job) {
    TelnetInterrupt();
    std::snprintf(CommandLine, sizeof CommandLine, "ABOR\r\n");
    bool sent = WriteControlConnection() == 0;
    // A server that stalls would never end the data connection itself.
    wake_data_thread(job);
    // A reply is awaited only if the command went out; otherwise there may be none to read.
    if (sent) ReadControlConnection();
}

} // namespace

int GetFile(const file_entry& entry) {
    bool created;
    return download(entry, &created);
}

int download_file(const file_entry& entry, bool* created) {
    return download(entry, created);
}

int GetCurrentFile() {
    remote_dir* dir = current_remote();
    if (dir == nullptr || dir->cursor < 0 || dir->cursor >= dir->count) return -1;
    return transfer_single(dir->entries[dir->cursor], GetFile);
}

int GetMarkedFiles() {
    remote_dir* dir = current_remote();
    if (dir != nullptr) transfer_marked(dir->entries, dir->count, GetFile);
    return 0;
}

void WatchTransfer(void* arg) {
    transfer_job* job = static_cast<transfer_job*>(arg);
    control_watch watch;
    for (;;) {
        // The result is kept rather than acted on at once, so the last round still takes a key and
        // redraws before the watcher leaves.
        const bool ended =
            platform::wait_event(DataDoneSem, watch_interval_ms) == platform::WaitResult::posted;
        switch (poll_key()) {
        case 'S':
        case 's': skip_current = 1; break;
        case 'Q':
        case 'q':
            // Both flags are needed: skip_current ends the current file, and abort_all stops the
            // batch loop after it.
            abort_all = 1;
            skip_current = 1;
            break;
        case ' ':
            if (display_mode == mode_control)
                init_transfer_stats();
            else if (display_mode == mode_transfer)
                display_mode = mode_control;
            break;
        default: break;
        }
        if (skip_current != 0) {
            abort_transfer(job);
            return;
        }
        update_screen(redraw_all);
        // Leaving before the control connection is looked at again keeps the final reply for
        // finish_watched_transfer.
        if (ended) return;
        watch_control_connection(job, &watch);
    }
}

void LogTransfer(const char* format, ...) {
    if (options.log_transfers == 0) return;
    const std::string name(option_text(options.log_transfers_name));
    if (name.empty()) return;
    // The log is opened and closed for each line, and a line is dropped silently when the file
    // cannot be opened.
    FILE* log = fopen_retry(platform::path_from_start(name).c_str(), "a");
    if (log == nullptr) return;
    std::fprintf(log, "%s ", date_time_string());
    va_list ap;
    va_start(ap, format);
    std::vfprintf(log, format, ap);
    va_end(ap);
    std::fclose(log);
}
