// Stand-in for the downloads and the transfer watcher, which replace this file whole. Until
// then nothing is downloaded: every file counts as not transferred and nothing is logged.
// Everything client/transfer_download.h declares is defined here, so that a missing piece
// of the real module is a link error.
#include "client/transfer_download.h"

std::atomic<int32_t> skip_current{0};
std::atomic<int32_t> abort_all{0};

int GetFile(const file_entry&) {
    return -1;
}

int GetCurrentFile() {
    return -1;
}

int GetMarkedFiles() {
    return 0;
}

void WatchTransfer(void*) {}

void LogTransfer(const char*, ...) {}
