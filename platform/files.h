// Local files as the transfers and the views use them: a download's file opened without
// ever following a symbolic link in its last component, measured, positioned, cut, renamed
// and given its listing's time; and a file read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

// Creates path read-write with the modes the umask leaves of 0666, as for any file the user
// makes; fails (EEXIST) when anything of that name exists, a symbolic link included. Returns the
// descriptor, or -1 with errno set.
int create_new_file(const std::string& path);
// Opens an existing file read-write without shortening it, never through a symbolic link
// in the last component, and only a regular file (else EINVAL). -1 with errno on failure.
int open_existing_file(const std::string& path);
// Opens a regular file for reading (links followed: the user's own files); anything else,
// a FIFO or a device, is refused at once with EINVAL. -1 with errno.
int open_read_file(const std::string& path);
// Whether anything of that name exists (a dangling symbolic link too).
bool name_exists(const std::string& path);

// Length of an open file, or -1.
int64_t file_length(int fd);
// Sets the file position; false on failure.
bool seek_file(int fd, int64_t offset);
// Cuts the file to length bytes and puts the file position there; false on failure.
bool truncate_file(int fd, int64_t length);
// Closes a descriptor; 0, or errno when the system reports a failure (a write that did
// not reach the disk, for example).
int close_file(int fd);
// Gives a file a new name that nothing has yet: EEXIST when something of that name exists,
// which is left as it is (rename(2) would silently replace it). 0 or errno.
int rename_file(const std::string& from, const std::string& to);
// Sets an open file's modification and access time; 0 or errno.
int set_open_file_time(int fd, time_t when);
// The local time of a date and time (full year, month 1-12), the daylight-saving rule left
// to the system; -1 when it cannot be represented.
time_t local_time_of(int year, int month, int day, int hour, int minute);

// fopen's modes ("r", "w", "a", with '+' and 'b'), new files 0666 less the umask, but never
// waiting in the open: a FIFO with no peer fails at once (ENXIO for a writer) or reads as
// empty, instead of blocking the program. nullptr with errno set on failure.
std::FILE* open_stream(const std::string& path, const char* mode);

// Reads the whole file into buffer (size bytes at most), going on after short reads; the
// bytes read, or -1 on an error.
int64_t read_file_into(int fd, char* buffer, size_t size);

} // namespace platform
