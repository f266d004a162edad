// The transfer status screen (display mode 3): counters, two progress bars, the speed and
// time estimates of the file and of the whole operation, while files move. It owns
// transfer_stats, which the transfers fill and the data threads advance.
#pragma once

#include <atomic>
#include <cstdint>

// The counters of the status screen. The user-interface thread, the data thread and the
// transfer watcher share them without a lock, so every word is atomic; a redraw may still
// combine values of slightly different moments. The bytes moved for the current file and
// the start of its data connection are the data thread's: BytesTransferred and
// TransferStartMs (client/dataconn.h).
struct transfer_counters {
    std::atomic<const char*> current_name{""}; // the file moving now (its entry's name)
    std::atomic<uint32_t> files_done{0};       // files finished in this operation
    std::atomic<int64_t> current_size{0};      // listed size of the current file
    std::atomic<int64_t> current_offset{0};    // bytes of it present before (resume)
    std::atomic<uint32_t> files_total{0};      // files in this operation
    std::atomic<int64_t> bytes_total{0};       // bytes in this operation
    std::atomic<int64_t> bytes_done{0};        // bytes of the finished files of a batch
    std::atomic<int64_t> bytes_skipped{0};     // of those, bytes already present locally
    std::atomic<uint32_t> start_ms{0};         // millisecond counter at the start
    std::atomic<int64_t> average_speed{0};     // bytes per second of the last redraw
    std::atomic<uint32_t> last_update_ms{0};   // counter at the last redraw; 0 forces one
};
extern transfer_counters transfer_stats;

// Draws the screen's fixed template in the colour transfer-status and makes it the view
// (display_mode 3); the next show_transfer_stats draws.
void init_transfer_stats();
// Writes the live values, at most every 500 ms; called through update_screen in display
// mode 3, by the user-interface thread and by the transfer watcher.
void show_transfer_stats();
