// Downloads and the transfer watcher. A download copies the remote file under the cursor,
// or every marked one, into the current local directory under its remote name (resuming an
// interrupted one on request); while a file moves the watcher thread reads the keyboard
// (S skips the file, Q aborts the batch, space switches between the status screen and the
// control-connection view) and keeps the screen current. Also the transfer log.
#pragma once

#include <atomic>
#include <cstdint>

#include "client/file_entry.h"

// Set once S or Q was pressed during the current file (Q: also abort_all); cleared by each
// file transfer as it starts. Written by the watcher, read by the transfers: atomic.
extern std::atomic<int32_t> skip_current;
// Set once Q was pressed: a batch stops after the current file. Cleared by each file
// transfer and by each batch before its first file.
extern std::atomic<int32_t> abort_all;

// Downloads one entry of the current remote directory; 0, or -1 when it was skipped or
// cancelled, could not be opened locally, or a command could not be sent.
int GetFile(const file_entry& entry);
// GetFile that also tells whether the download made the local file (the external view
// removes only a copy of its own).
int download_file(const file_entry& entry, bool* created);
// The cursor entry of the current remote directory; GetFile's result.
int GetCurrentFile();
// Every marked entry of the current remote directory, one after the other; always 0.
int GetMarkedFiles();
// The transfer watcher's thread entry; job is the transfer_job of the running data thread,
// whose control connection the watcher owns while it runs (client/dataconn.h).
void WatchTransfer(void* job);
// Appends one line to the transfer log when the option log-transfers is on: the date and
// time, a blank, then the formatted text.
void LogTransfer(const char* format, ...) __attribute__((format(printf, 1, 2)));
