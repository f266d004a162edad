// The user's own data files (the bookmarks file): named relative to the directory that was
// current when the program started, used only when they are regular files reached without
// a symbolic link in the last component (so a FIFO or a device never blocks the program and
// a planted link never redirects a write), read whole, appended to, and replaced through a
// temporary file beside them and a rename, so that a failed write leaves the old file whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Notes the current directory as the one that relative data-file names start from; the
// client's start-up calls it before it changes directory.
void note_start_dir();
// name as it is when it is absolute, empty, or no start directory was noted; else the
// start directory, '/' and name.
std::string path_from_start(const std::string& name);

enum class FileStatus {
    ok,
    missing,     // no such file
    symlink,     // the last component is a symbolic link
    not_regular, // a directory, a FIFO, a device, a socket
    too_large,   // more bytes than the caller's limit
    failed,      // the system refused (error holds errno)
};
struct FileResult {
    FileStatus status = FileStatus::ok;
    int error = 0;
};

// The whole file into text, at most limit bytes.
FileResult read_regular_file(const std::string& path, size_t limit, std::string* text);
// Appends text, creating the file with owner read and write permission when missing.
FileResult append_regular_file(const std::string& path, std::string_view text);
// Makes text the file's content: written to a temporary file in the same directory
// (keeping an existing file's permission bits), flushed to disk, then renamed over the
// file. On failure the temporary file is removed and the file is as it was.
FileResult replace_regular_file(const std::string& path, std::string_view text);

} // namespace platform
