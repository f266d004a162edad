// System services: clock, sleep, date and time, drives and directories, file search,
// running programs. Everything above the platform layer calls these, never the system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

// Milliseconds since an arbitrary start, monotonic, wrapping at 2^32 as the callers expect.
uint32_t ms_count();
void sleep_ms(uint32_t ms);

// Writes all n bytes to fd, going on after partial writes and interrupted calls: n, or -1
// on an error. Async-signal-safe (a restore handler or a child after fork may call it).
long write_all(int fd, const void* data, size_t n);
// One read of at most n bytes from fd, retried when a signal interrupts it: the bytes read,
// 0 at the end of the file, or -1 on an error.
long read_some(int fd, void* data, size_t n);

struct DateTime {
    int year;       // full year, e.g. 2026
    int month;      // 1-12
    int day;        // 1-31
    int hour;       // 0-23
    int minute;     // 0-59
    int second;     // 0-59
    int hundredths; // 0-99
    int weekday;    // 0 Sunday .. 6 Saturday
};
DateTime local_date_time();
// The local date and time of a file time (or any time_t).
DateTime local_date_time_of(time_t when, int hundredths = 0);

// One tone of the given length: the terminal bell, then the rest of the duration waited out.
void beep_tone(int frequency_hz, int duration_ms);

// Drives: Linux has one, C: (number 3, counting A: as 1), the file-system root.
int current_drive();
int set_drive(int drive); // 0 when drive is 3, else an error code

// The current directory as the path below '/' without the leading '/' ("" at the root).
std::string current_dir();
// Changes the current directory; 0 when done, else errno.
int set_current_dir(const std::string& path);

struct DirEntry {
    std::string name;
    int64_t size;    // bytes (0 for anything but a regular file)
    bool is_dir;     // S_ISDIR after following a link
    bool is_regular; // a regular file (only these are offered to view or upload)
    time_t mtime;    // last-write time
};
// Every entry of a directory but "." (".." included when present), unsorted; 0 when
// done, else errno with out empty.
int list_directory(const std::string& path, std::vector<DirEntry>& out);

int make_dir(const std::string& path);    // 0 or errno
int delete_file(const std::string& path); // 0 or errno
// Sets a file's modification and access time; 0 or errno.
int set_file_time(const std::string& path, time_t when);

struct FileInfo {
    bool is_regular;         // a regular file (after following links)
    time_t mtime;            // last-write time
    bool owned_by_user;      // belongs to the user running the program
    bool owned_by_root;      // belongs to root
    bool writable_by_others; // group or others may write it
    bool readable;           // the user may read it
};
// What the file system says of path (following links); false when it cannot be examined.
bool file_info(const std::string& path, FileInfo* out);

// Whether path is a directory that belongs to the user and that the user may write to.
bool own_writable_dir(const std::string& path);
// Creates the directory and any missing parents, each new one for the owner only (0700);
// 0 when the directory is there afterwards, else errno.
int make_private_dirs(const std::string& path);
// Whether the two paths name one file (the same device and inode, after following links).
bool same_file(const std::string& a, const std::string& b);

// Where the user keeps configuration and cache files: $XDG_CONFIG_HOME and $XDG_CACHE_HOME
// when set to an absolute path, else ~/.config and ~/.cache (the home directory from HOME,
// else from the password database); "" when there is no home directory either.
std::string user_config_dir();
std::string user_cache_dir();

// Opens path for reading only when it is a regular file, without ever waiting on a FIFO or
// a device: a stream, or null with errno set (EINVAL for anything but a regular file).
FILE* open_regular_for_reading(const std::string& path);

// The places a file of that name is looked for, in order: the current directory, then each
// directory of PATH (split on ':', an empty element meaning the current directory), each made
// absolute. A name holding '/' is its only candidate, as it is.
std::vector<std::string> search_candidates(const std::string& name);
// The first of search_candidates(name) that is a file (not a directory), or "". With accept,
// the first such candidate that accept takes.
std::string search_path(const std::string& name, bool (*accept)(const std::string&) = nullptr);
// The same along PATH only (the system's default path when PATH is unset), for an
// executable regular file.
std::string find_program(const std::string& name);

// The running executable's absolute path ("" when the system cannot tell).
std::string executable_path();

// From now on a peer that closed its end of a connection makes a send fail (EPIPE) instead
// of ending the program with SIGPIPE.
void ignore_broken_pipe();

// Runs argv[0] with the given arguments, without a shell (argv[0] is looked up along PATH
// when it holds no '/'), and waits for it. Returns its exit status, 128 + signal when a
// signal ended it, or -1 when it could not be started (not found, not executable). Its
// standard input, output and error are the caller's; SIGPIPE is set back to the default.
int run_program(const std::vector<std::string>& argv);

// Opens a file for appending, creating it with mode 0600, never through a symbolic link
// in the last component, closed on exec. Returns the descriptor, or -1 with errno set.
int open_append_private(const std::string& path);
// Opens a file for reading and writing without shortening it, creating it with owner read
// and write permission when missing, never through a symbolic link in the last component,
// and only when it is a regular file (a FIFO or a device is refused, without waiting on it).
// Returns a stream, or null with errno set (EINVAL for anything but a regular file).
FILE* open_update_private(const std::string& path);
// Closes a descriptor from open_append_private (nothing for -1).
void close_fd(int fd);

} // namespace platform
