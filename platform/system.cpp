// System services on Linux: the monotonic clock, local time, the bell, the one drive,
// directories, PATH searches and programs started without a shell.
#include "platform/system.h"

#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int root_drive = 3; // C:, counting A: as 1

// The current directory as an absolute path, "" when the system cannot tell (for example
// when it was removed).
std::string working_dir() {
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) {
            buf.resize(strlen(buf.c_str()));
            return buf;
        }
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
}

// dir + "/" + name, a relative or empty dir taken from the current directory, so that
// what a search returns stays valid after the program changes directory.
std::string join_path(const std::string& dir, const std::string& name) {
    std::string base;
    if (dir.empty() || dir[0] != '/') {
        base = working_dir();
        if (base.empty()) base = ".";
        if (!dir.empty()) base += "/" + dir;
    } else {
        base = dir;
    }
    if (base.empty() || base.back() != '/') base += '/';
    return base + name;
}

// PATH split on ':', an empty element kept (it means the current directory).
std::vector<std::string> path_dirs(const char* path) {
    std::vector<std::string> dirs;
    if (path == nullptr) return dirs;
    const char* p = path;
    for (;;) {
        const char* colon = strchr(p, ':');
        if (colon == nullptr) {
            dirs.emplace_back(p);
            break;
        }
        dirs.emplace_back(p, colon - p);
        p = colon + 1;
    }
    return dirs;
}

// PATH for program searches; without one, the system's default search path, as execvp does.
std::string program_search_path() {
    const char* env = getenv("PATH");
    if (env != nullptr) return env;
    size_t n = confstr(_CS_PATH, nullptr, 0);
    if (n == 0) return "/bin:/usr/bin";
    std::string buf(n, '\0');
    confstr(_CS_PATH, buf.data(), n);
    buf.resize(n - 1);
    return buf;
}

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

uint32_t ms_count() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void sleep_ms(uint32_t ms) {
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

long write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<long>(done);
}

long read_some(int fd, void* data, size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, data, n);
        if (r < 0 && errno == EINTR) continue;
        return static_cast<long>(r);
    }
}

DateTime local_date_time_of(time_t when, int hundredths) {
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    localtime_r(&when, &tm);
    DateTime dt;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = tm.tm_sec > 59 ? 59 : tm.tm_sec; // a leap second shows as :59
    dt.hundredths = hundredths;
    dt.weekday = tm.tm_wday;
    return dt;
}

DateTime local_date_time() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return local_date_time_of(ts.tv_sec, static_cast<int>(ts.tv_nsec / 10000000L));
}

void beep_tone(int frequency_hz, int duration_ms) {
    (void)frequency_hz; // a terminal bell has no pitch
    console_bell();
    console_flush();
    if (duration_ms > 0) sleep_ms(static_cast<uint32_t>(duration_ms));
}

int current_drive() {
    return root_drive;
}

int set_drive(int drive) {
    return drive == root_drive ? 0 : EINVAL;
}

std::string current_dir() {
    std::string cwd = working_dir();
    size_t start = 0;
    while (start < cwd.size() && cwd[start] == '/') ++start;
    return cwd.substr(start);
}

int set_current_dir(const std::string& path) {
    return chdir(path.c_str()) == 0 ? 0 : errno;
}

int list_directory(const std::string& path, std::vector<DirEntry>& out) {
    out.clear();
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return errno;
    int dfd = dirfd(dir);
    for (;;) {
        errno = 0;
        struct dirent* de = readdir(dir);
        if (de == nullptr) {
            int err = errno;
            closedir(dir);
            if (err != 0) out.clear();
            return err;
        }
        if (strcmp(de->d_name, ".") == 0) continue;
        struct stat st;
        DirEntry e;
        e.name = de->d_name;
        if (fstatat(dfd, de->d_name, &st, 0) == 0) {
            e.is_dir = S_ISDIR(st.st_mode);
            e.is_regular = S_ISREG(st.st_mode);
        } else if (fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A link whose target is missing: listed as a file that cannot be opened.
            e.is_dir = false;
            e.is_regular = false;
        } else {
            continue; // removed since the directory was read
        }
        e.size = e.is_regular ? static_cast<int64_t>(st.st_size) : 0;
        e.mtime = st.st_mtime;
        out.push_back(std::move(e));
    }
}

int make_dir(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int delete_file(const std::string& path) {
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int set_file_time(const std::string& path, time_t when) {
    struct timespec times[2];
    times[0].tv_sec = when;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}

std::vector<std::string> search_candidates(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return {name};
    std::vector<std::string> out{join_path("", name)};
    for (const std::string& dir : path_dirs(getenv("PATH"))) out.push_back(join_path(dir, name));
    return out;
}

std::string search_path(const std::string& name, bool (*accept)(const std::string&)) {
    for (const std::string& candidate : search_candidates(name))
        if (is_file(candidate) && (!accept || accept(candidate))) return candidate;
    return "";
}

bool file_info(const std::string& path, FileInfo* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    out->is_regular = S_ISREG(st.st_mode);
    out->mtime = st.st_mtime;
    out->owned_by_user = st.st_uid == geteuid();
    out->owned_by_root = st.st_uid == 0;
    out->writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    out->readable = access(path.c_str(), R_OK) == 0;
    return true;
}

bool own_writable_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           access(path.c_str(), W_OK) == 0;
}

int make_private_dirs(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        int err = make_private_dirs(path.substr(0, slash));
        if (err != 0) return err;
    }
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return errno;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// The user's home directory: HOME, else the password database's; "" for none.
std::string home_dir() {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    struct passwd pw, *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "";
}

// $variable when it holds an absolute path (the base directory rule ignores others), else
// the home directory with fallback appended.
std::string base_dir(const char* variable, const char* fallback) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    std::string home = home_dir();
    if (home.empty()) return "";
    if (home.back() != '/') home += '/';
    return home + fallback;
}

// Opens with flags and O_NONBLOCK (a FIFO or a device never makes the open wait), then
// keeps the descriptor only for a regular file, blocking again; -1 with errno otherwise.
int open_regular(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* stream_of(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (f == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

} // namespace

std::string user_config_dir() {
    return base_dir("XDG_CONFIG_HOME", ".config");
}

std::string user_cache_dir() {
    return base_dir("XDG_CACHE_HOME", ".cache");
}

FILE* open_regular_for_reading(const std::string& path) {
    return stream_of(open_regular(path, O_RDONLY, 0), "rb");
}

std::string find_program(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return is_executable(name) ? name : "";
    for (const std::string& dir : path_dirs(program_search_path().c_str())) {
        std::string candidate = join_path(dir, name);
        if (is_executable(candidate)) return candidate;
    }
    return "";
}

std::string executable_path() {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

void ignore_broken_pipe() {
    signal(SIGPIPE, SIG_IGN);
}

int run_program(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    // Everything the child needs is prepared here: after fork only async-signal-safe calls.
    std::string program = find_program(argv[0]);
    if (program.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;

    // As system() does: while the program runs in the terminal, Ctrl-C and Ctrl-\ are its
    // own and must not end the client waiting for it.
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    auto restore_signals = [&] {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    };

    pid_t pid = fork();
    if (pid < 0) {
        restore_signals();
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        restore_signals();
        close(report[0]);
        // The client ignores SIGPIPE; the program it starts must not inherit that.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(program.c_str(), args.data());
        int err = errno;
        write_all(report[1], &err, sizeof err); // nothing more to do when it fails
        _exit(127);
    }
    close(report[1]);
    int exec_error = 0;
    long got = read_some(report[0], &exec_error, sizeof exec_error);
    close(report[0]);

    int status = 0;
    pid_t w;
    do {
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    restore_signals();
    if (w < 0) return -1;
    if (got == static_cast<long>(sizeof exec_error)) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

FILE* open_update_private(const std::string& path) {
    return stream_of(open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600), "r+b");
}

int open_append_private(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void close_fd(int fd) {
    if (fd >= 0) close(fd);
}

} // namespace platform
