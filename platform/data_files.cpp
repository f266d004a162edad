/*
 * Reads, appends to and replaces regular files by path, reporting each outcome as a status plus an
 * errno value that is 0 when the status alone tells the story. Reading and appending share
 * open_regular, which checks the opened descriptor rather than the name. Replacing checks the name
 * with lstat, then writes a temporary file and renames it over the target. The one piece of shared
 * state is the noted start directory: path_from_start uses it, and the file functions take their
 * paths as given.
 */
#include "platform/data_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

namespace platform {

namespace {

std::string start_dir; // absolute, "" until noted

FileResult done() {
    return {};
}

FileResult failure(int err) {
    return {FileStatus::failed, err};
}

FileResult status_of(FileStatus status) {
    return {status, 0};
}

// What a failed open says; ELOOP from O_NOFOLLOW is a link only when the last component
// is one (a loop among the directories is a plain failure).
FileResult open_failure(const std::string& path, int err) {
    if (err == ENOENT) return status_of(FileStatus::missing);
    // A directory opened for writing gives EISDIR, and a FIFO opened for writing without a reader
    // gives ENXIO. Opened for reading, both can succeed, and the S_ISREG test in open_regular
    // turns them away.
    if (err == EISDIR || err == ENXIO) return status_of(FileStatus::not_regular);
    struct stat st;
    if (err == ELOOP && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return status_of(FileStatus::symlink);
    return failure(err);
}

// Opens path with flags (O_NOFOLLOW and O_NONBLOCK added, so neither a link nor a FIFO is
// ever followed or waited for) and makes sure it is a regular file; -1 with *result set.
int open_regular(const std::string& path, int flags, FileResult* result, struct stat* st) {
    int fd;
    do {
        fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *result = open_failure(path, errno);
        return -1;
    }
    if (fstat(fd, st) != 0) {
        *result = failure(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *result = status_of(FileStatus::not_regular);
        close(fd);
        return -1;
    }
    *result = done();
    return fd;
}

} // namespace

void note_start_dir() {
    std::string here = current_dir();
    start_dir = "/" + here;
}

// With a start directory of /data, "a.txt" becomes "/data/a.txt". Absolute and empty names come
// back unchanged, as does every name until note_start_dir has run.
std::string path_from_start(const std::string& name) {
    if (name.empty() || name[0] == '/' || start_dir.empty()) return name;
    if (start_dir.back() == '/') return start_dir + name;
    return start_dir + "/" + name;
}

FileResult read_regular_file(const std::string& path, size_t limit, std::string* text) {
    text->clear();
    FileResult result;
    struct stat st;
    int fd = open_regular(path, O_RDONLY, &result, &st);
    if (fd < 0) return result;
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        close(fd);
        return status_of(FileStatus::too_large);
    }
    // The size is only a hint: the file may grow or shrink while it is read.
    char buf[65536];
    for (;;) {
        long n = read_some(fd, buf, sizeof buf);
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            int err = errno;
            close(fd);
            text->clear();
            return failure(err);
        }
        if (n == 0) break;
        // Checked before appending, so the text never exceeds the limit: with a limit of 100, 100
        // bytes pass and 101 give too_large with an empty text.
        if (text->size() + static_cast<size_t>(n) > limit) {
            close(fd);
            text->clear();
            return status_of(FileStatus::too_large);
        }
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return done();
}

// Creates a missing file with mode 0600, less the umask. A write that fails midway is not rolled
// back.
FileResult append_regular_file(const std::string& path, std::string_view text) {
    FileResult result;
    struct stat st;
    int fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, &result, &st);
    if (fd < 0) return result;
    if (write_all(fd, text.data(), text.size()) < 0) result = failure(errno);
    if (close(fd) != 0 && result.status == FileStatus::ok) result = failure(errno);
    return result;
}

FileResult replace_regular_file(const std::string& path, std::string_view text) {
    mode_t mode = 0600;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return status_of(FileStatus::symlink);
        if (!S_ISREG(st.st_mode)) return status_of(FileStatus::not_regular);
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure(errno);
    }

    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (dir.back() != '/') dir += '/';
    // The temporary file sits beside the target, since rename cannot cross file systems: "a/b"
    // gives "a/.b.XXXXXX", and plain "b" gives "./.b.XXXXXX".
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failure(errno);

    FileResult result;
    // The data is synced before the rename, so the name does not come to point at contents still
    // unwritten.
    if (fchmod(fd, mode) != 0 || write_all(fd, text.data(), text.size()) < 0 || fsync(fd) != 0)
        result = failure(errno);
    if (close(fd) != 0 && result.status == FileStatus::ok) result = failure(errno);
    // The target keeps its old contents until this step; other hard links to it keep them
    // afterwards too.
    if (result.status == FileStatus::ok && rename(temp.c_str(), path.c_str()) != 0)
        result = failure(errno);
    if (result.status != FileStatus::ok) unlink(temp.c_str());
    return result;
}

} // namespace platform
