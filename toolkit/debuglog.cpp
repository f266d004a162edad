// The debug log and the fatal-error exit.
#include "toolkit/debuglog.h"

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/dialog.h"
#include "toolkit/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The open log, or null.
FILE* debug_file = nullptr;

// Keeps each call's write and flush whole when several threads log at once.
std::mutex log_mutex;

constexpr unsigned error_box_flags = box_warn | box_ok;

} // namespace

bool open_debug_log(const char* path) {
    int fd = platform::open_append_private(path);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "a");
    if (f == nullptr) {
        platform::close_fd(fd);
        return false;
    }
    std::lock_guard<std::mutex> lock(log_mutex);
    if (debug_file != nullptr) fclose(debug_file);
    debug_file = f;
    return true;
}

void close_debug_log() {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (debug_file != nullptr) fclose(debug_file);
    debug_file = nullptr;
}

void debug_log(const char* format, ...) {
    if (options.debug == 0) return;

    // Formatted before the lock, into a larger block when the text needs one, so that a
    // long text is never cut and a slow format never holds the other threads up.
    char local[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(local, sizeof local, format, ap);
    va_end(ap);
    if (n < 0) return;
    const char* text = local;
    char* big = nullptr;
    size_t len = static_cast<size_t>(n);
    if (len >= sizeof local) {
        big = static_cast<char*>(malloc(len + 1));
        if (big != nullptr) {
            va_start(ap, format);
            vsnprintf(big, len + 1, format, ap);
            va_end(ap);
            text = big;
        } else {
            len = sizeof local - 1; // no memory for the whole text: its start at least
        }
    }

    {
        std::lock_guard<std::mutex> lock(log_mutex);
        if (debug_file != nullptr) {
            fwrite(text, 1, len, debug_file);
            fflush(debug_file);
        }
    }
    free(big);
}

void fatal_error(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The message is shown and logged as it is: never a format a second time.
    message_box(error_box_flags, "%s", text);
    debug_log("crashed with error - %s\n", text);
    platform::console_end();
    exit(1);
}
