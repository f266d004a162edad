#include "client/view.h"

#include <climits>
#include <cstring>
#include <memory>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/names.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "client/transfer_common.h"
#include "client/transfer_download.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/drive.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/viewer.h"

namespace {

constexpr char end_of_file_marker[] = "\r\n =========== END OF FILE =========== \r\n";
constexpr size_t marker_length = sizeof end_of_file_marker - 1; // 41
// Room the remote view leaves beyond the listed size, for a file that grew since.
constexpr int64_t view_slack = 1024;
// Local files up to this size are shown without asking.
constexpr int64_t big_local_file = 512000;

// A block from the memory unit, given back however the viewer is left.
struct block_free {
    void operator()(void* p) const { DeAllocate(p); }
};
using text_block = std::unique_ptr<char, block_free>;

// The cursor entry of the current remote directory, or null.
const file_entry* remote_cursor_entry() {
    remote_dir* dir = current_remote();
    if (dir == nullptr || dir->cursor < 0 || dir->cursor >= dir->count) return nullptr;
    return &dir->entries[dir->cursor];
}

const file_entry* local_cursor_entry() {
    if (local_files == nullptr || local_cursor < 0 || local_cursor >= local_count) return nullptr;
    return &local_files[local_cursor];
}

// A block of size bytes for a file's text, or null after telling the user that it does not
// fit: the size comes from a listing or the file system, and no size may end the program.
text_block view_block(int64_t size, const char* name) {
    void* p = size >= 0 && static_cast<uint64_t>(size) < SIZE_MAX / 2
                  ? TryAllocateBytes(static_cast<size_t>(size))
                  : nullptr;
    if (p == nullptr)
        message_box(box_warn | box_ok,
                    _("\n The file '%s' (%lld bytes) does not fit into memory \n for the internal "
                      "viewer. \n"),
                    platform::display_text(name).c_str(), static_cast<long long>(size));
    return text_block(static_cast<char*>(p));
}

// The remote view's transfer, once the buffer is there: 0 when the text can be shown, else
// the result ViewRemoteFile gives.
int fetch_into(const file_entry& entry, char* buffer, int64_t capacity) {
    abort_all = 0;
    skip_current = 0;
    transfer_job job;
    job.handler = CopyToMemory;
    job.buffer = buffer;
    job.stored = 0;
    job.capacity = capacity;
    job.show_progress = 1;
    job.expected_size = entry.size;
    if (begin_data_connection(&job, Receiver) != 2) return ftp_failed;
    if (!command_with_name("RETR", entry.name, CommandLine, sizeof CommandLine)) {
        stop_data_thread(&job);
        return ftp_failed;
    }
    int r = start_data_command(&job);
    if (r == ftp_failed) return ftp_failed;
    if (r != 1) return -1;
    wait_data_thread(&job);
    int final_reply = ReadControlConnection();
    // A full buffer ends the transfer on purpose; anything else short of a whole file is
    // said, so the marker below is not taken for the file's end.
    if (job.stored < capacity && (job.failed != 0 || final_reply != 2))
        ControlHistoryPrintf(_("[-]'%s' did not arrive whole; the view shows what came"),
                             entry.name);
    buffer[job.stored] = '\0';
    return 0;
}

} // namespace

int ViewRemoteFile() {
    const file_entry* entry = remote_cursor_entry();
    if (entry == nullptr) return -1;
    display_mode = mode_control;
    // The view travels in binary; the user's choice stays for the next transfer.
    transfer_type_current = type_binary;
    if (SetTransferMode() != 0) return ftp_failed;

    const int64_t listed = entry->size > 0 ? entry->size : 0;
    const int64_t capacity = listed + view_slack;
    // Room behind the bytes for the NUL and the marker with its own NUL.
    text_block buffer = view_block(capacity + static_cast<int64_t>(marker_length) + 2, entry->name);
    if (buffer == nullptr) return -1;
    debug_log("allocated %lld bytes for file\n", static_cast<long long>(capacity));
    int r = fetch_into(*entry, buffer.get(), capacity);
    if (r != 0) return r;
    // At the first NUL: a file holding one is shown up to it.
    char* text = buffer.get();
    std::memcpy(text + std::strlen(text), end_of_file_marker, marker_length + 1);
    browse_buffer(text, entry->name);
    buffer.reset();
    display_mode = mode_remote;
    update_screen(redraw_all);
    return 0;
}

int view_remote_external() {
    const file_entry* entry = remote_cursor_entry();
    if (entry == nullptr) return 0;
    const int32_t wanted = transfer_type_wanted;
    init_transfer_stats();
    transfer_type_wanted = type_ascii;
    start_single_file_stats(*entry);
    bool created = false;
    // Whatever came of it, the viewer shows what is there locally.
    download_file(*entry, &created);
    // A name refused for local use names no file of ours: nothing is shown for it.
    if (check_local_name(entry->name) == name_refusal::none) run_external_viewer(entry->name);
    update_screen(redraw_all);
    // Only a copy this view made goes, a partial one too; a file that was there stays.
    if (created) {
        if (int err = platform::delete_file(entry->name); err != 0)
            ControlHistoryPrintf(_("[-]Cannot remove the copy '%s': %s"), entry->name,
                                 std::strerror(err));
    }
    transfer_type_wanted = wanted;
    return 0;
}

void browse_buffer(char* text, const char* title) {
    debug_log("browse_buffer: [%s]\n", text);
    size_t line_feeds = 0;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\n') ++line_feeds;
    debug_log("numlines = %zu\n", line_feeds);
    std::unique_ptr<const char*[], block_free> block(
        static_cast<const char**>(AllocateBytes((line_feeds + 3) * sizeof(char*))));
    const char** lines = block.get();
    debug_log("scanning\n");
    size_t count = 0;
    char* p = text;
    while (*p != '\0') {
        lines[count++] = p;
        while (*p != '\0' && *p != '\n') ++p;
        if (*p == '\0') break;
        // CR LF ends a line as LF does; a line feed that opens the text has no CR before it.
        if (p != text && p[-1] == '\r')
            p[-1] = '\0';
        else
            *p = '\0';
        ++p;
    }
    debug_log("parser ended\n");
    browse_lines(lines, count > INT_MAX ? INT_MAX : static_cast<int>(count),
                 platform::display_text(title != nullptr ? title : "").c_str());
}

int view_local_external() {
    const file_entry* entry = local_cursor_entry();
    if (entry != nullptr) run_external_viewer(entry->name);
    update_screen(redraw_all);
    return 0;
}

int view_local_internal() {
    const file_entry* entry = local_cursor_entry();
    if (entry == nullptr) return -1;
    const int fd = platform::open_read_file(entry->name);
    if (fd < 0) return -1;
    const int64_t length = platform::file_length(fd);
    if (length < 0) {
        platform::close_file(fd);
        return -1;
    }
    if (length > big_local_file &&
        message_box(box_warn | box_yes_no,
                    _(" The file '%s' is big -- %lld bytes. \n Do you still want to view it with "
                      "internal viewer? "),
                    platform::display_text(entry->name).c_str(),
                    static_cast<long long>(length)) == 0) {
        platform::close_file(fd);
        return -1;
    }
    text_block buffer = view_block(length + 3, entry->name);
    if (buffer == nullptr) {
        platform::close_file(fd);
        return -1;
    }
    // A short read leaves zeros behind what came; the text then ends there.
    platform::read_file_into(fd, buffer.get(), static_cast<size_t>(length));
    platform::close_file(fd);
    buffer.get()[length] = '\0';
    browse_buffer(buffer.get(), entry->name);
    return 0;
}
