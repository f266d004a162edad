/*
 * Wraps one transfer function, passed as a pointer, in the bookkeeping of a single-file operation
 * or of a batch. Before each transfer the counters in transfer_stats are set, and afterwards a
 * forced redraw brings the average speed up to date for the closing notice. The transfer function
 * itself uses the other helpers here in a fixed order: the type is synchronised first, the watched
 * wait follows the preliminary reply, and the verdict comes last.
 */
#include "client/transfer_common.h"

#include "client/control.h"
#include "client/history.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "client/transfer_download.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "toolkit/i18n.h"

namespace {

void note_transfer_done() {
    ControlHistoryPrintf(_("[-]Transfer done; average speed is %lld bytes/sec"),
                         static_cast<long long>(transfer_stats.average_speed.load()));
}

// The counters of the next file: its name and size, nothing moved or present yet.
void start_file_stats(const file_entry& entry) {
    // Only the pointer is stored, so the entry's name must stay valid while a redraw may still
    // read it.
    transfer_stats.current_name = entry.name;
    transfer_stats.current_size = entry.size;
    transfer_stats.current_offset = 0;
    BytesTransferred = 0;
    // Until its data connection is up, the file's own time counts from now, not from the
    // connection of the file before.
    TransferStartMs = platform::ms_count();
}

} // namespace

bool sync_transfer_type() {
    if (transfer_type_wanted == transfer_type_current) return true;
    transfer_type_current = transfer_type_wanted;
    return SetTransferMode() == 0;
}

int finish_watched_transfer(transfer_job* job) {
    // Set before the watcher starts, so that two threads never read replies from the control
    // connection at once. It is taken back only after the join, when this thread reads the final
    // reply.
    job->watcher_owns_control = true;
    platform::Thread* watcher = platform::start_thread(WatchTransfer, job, data_thread_stack);
    // Without a watcher the wait keeps the watch on the control connection itself.
    if (watcher == nullptr) job->watcher_owns_control = false;
    wait_data_thread(job);
    platform::join_thread(watcher);
    job->watcher_owns_control = false;
    return ReadControlConnection();
}

bool transfer_went_through(const transfer_job& job, int final_reply) {
    // The reply alone is not enough: a 226 that arrives after S was pressed still counts as a
    // failure, because skip_current is set.
    return skip_current == 0 && job.failed == 0 && final_reply == 2;
}

void start_single_file_stats(const file_entry& entry) {
    start_file_stats(entry);
    transfer_stats.files_done = 0;
    transfer_stats.files_total = 1;
    transfer_stats.bytes_total = entry.size;
    transfer_stats.bytes_done = 0;
    transfer_stats.bytes_skipped = 0;
    transfer_stats.start_ms = platform::ms_count();
    transfer_stats.last_update_ms = transfer_stats.start_ms.load();
}

void end_single_file_stats() {
    transfer_stats.files_done = 1;
    // Zero defeats the 500 ms limit between redraws, so the final values appear even if the last
    // redraw was a moment ago.
    transfer_stats.last_update_ms = 0;
    update_screen(redraw_file_done);
}

int transfer_single(const file_entry& entry, int (*transfer)(const file_entry&)) {
    display_mode = mode_control;
    update_screen(redraw_all);
    start_single_file_stats(entry);
    int r = transfer(entry);
    end_single_file_stats();
    note_transfer_done();
    return r;
}

int transfer_marked(file_entry* entries, int32_t count, int (*transfer)(const file_entry&)) {
    display_mode = mode_control;
    update_screen(redraw_all);
    abort_all = 0;
    transfer_counters& s = transfer_stats;
    s.files_total = 0;
    s.bytes_total = 0;
    s.bytes_done = 0;
    s.bytes_skipped = 0;
    s.files_done = 0;
    // The totals are summed before the first transfer, so that the time estimates cover the whole
    // batch from the start.
    for (int32_t i = 0; i < count; ++i) {
        if ((entries[i].flags & entry_marked) == 0) continue;
        s.files_total += 1;
        s.bytes_total += entries[i].size;
    }
    s.start_ms = platform::ms_count();

    int went_through = 0;
    for (int32_t i = 0; i < count; ++i) {
        file_entry& e = entries[i];
        if ((e.flags & entry_marked) != 0) {
            start_file_stats(e);
            if (transfer(e) == 0) ++went_through;
            e.flags &= ~entry_marked;
            s.files_done += 1;
            s.last_update_ms = 0;
            update_screen(redraw_file_done);
            // Added only after the redraw, which still counts this file through BytesTransferred
            // and would otherwise count it twice. A file of 1000 bytes resumed at 400 adds 600 to
            // bytes_done and 400 to bytes_skipped.
            const int64_t offset = s.current_offset;
            s.bytes_done += e.size - offset;
            s.bytes_skipped += offset;
        }
        // A lost connection would fail every file that follows, one after the other.
        if (abort_all != 0 || !control_connection_open()) break;
    }
    note_transfer_done();
    return went_through;
}
