/*
 * Sends local files to the server with STOR, singly or as a marked batch, using the same watcher
 * and counters as downloads. PutFile opens the local file before the data connection, so an
 * unreadable file costs no connection, and then leaves the keyboard and the final reply to
 * finish_watched_transfer.
 */
#include "client/transfer_upload.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/names.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "client/transfer_common.h"
#include "client/transfer_download.h"
#include "platform/files.h"
#include "toolkit/i18n.h"

int PutFile(const file_entry& entry) {
    abort_all = 0;
    skip_current = 0;
    if (!control_connection_open() || !sync_transfer_type()) return -1;
    const int fd = platform::open_read_file(entry.name);
    if (fd < 0) {
        ControlHistoryPrintf(_("[-]Cannot open local file '%s': %s"), entry.name,
                             std::strerror(errno));
        return -1;
    }

    transfer_job job;
    job.handler = ReadFromFile;
    job.file = fd;
    job.show_progress = 0;
    job.expected_size = entry.size;
    job.ascii = transfer_type_current == type_ascii ? 1 : 0;
    // Stays at failure unless the watched transfer replaces it, so a refused STOR cannot pass the
    // check below.
    int final_reply = ftp_failed;
    bool started = begin_data_connection(&job, Sender) == 2;
    if (started) {
        init_transfer_stats();
        // No REST is sent before it, so an upload starts at the first byte.
        started = command_with_name("STOR", entry.name, CommandLine, sizeof CommandLine);
        if (!started) stop_data_thread(&job);
    }
    if (started && start_data_command(&job) == 1) final_reply = finish_watched_transfer(&job);
    platform::close_file(fd);

    if (!started || !transfer_went_through(job, final_reply)) {
        // A skipped file gets no message, since the user asked for it.
        if (started && skip_current == 0)
            ControlHistoryPrintf(_("[-]'%s' was not sent whole"), entry.name);
        return -1;
    }
    remote_dir* dir = current_remote();
    LogTransfer("%8lld (%6lld B/s) + %s:%s/%s\n", static_cast<long long>(entry.size),
                static_cast<long long>(transfer_stats.average_speed.load()), login_host,
                dir != nullptr ? dir->path : "", entry.name);
    return 0;
}

int PutCurrentFile() {
    if (local_files == nullptr || local_cursor < 0 || local_cursor >= local_count) return -1;
    return transfer_single(local_files[local_cursor], PutFile);
}

// Returns 0 if at least one file went through: one sent out of three gives 0, while none sent, or
// none marked, gives -1.
int PutMarkedFiles() {
    if (local_files == nullptr) return -1;
    return transfer_marked(local_files, local_count, PutFile) > 0 ? 0 : -1;
}
