#include "toolkit/format.h"

#include <cstdio>
#include <cstring>

#include "platform/system.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

namespace {

// One text per thread: the status screen is drawn by the user-interface thread and by the
// transfer watcher, and each must get its own number back.
thread_local char number_text[12];
thread_local char date_text[32];
thread_local char clip_text[512];

constexpr int number_width = 11;
constexpr uint64_t duration_cap = 3599999; // 999:59:59

// The decimal digits of value with a ',' between groups of three; returns the length.
int grouped_digits(uint64_t value, char* out, size_t out_size) {
    char plain[24];
    int n = snprintf(plain, sizeof plain, "%llu", static_cast<unsigned long long>(value));
    int len = 0;
    for (int i = 0; i < n && static_cast<size_t>(len) + 1 < out_size; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out[len++] = ',';
        out[len++] = plain[i];
    }
    out[len] = '\0';
    return len;
}

} // namespace

void format_number_field(char* out, size_t out_size, uint64_t value, int width, bool separators,
                         field_unit unit) {
    if (out_size == 0) return;
    if (width < 0) width = 0;
    if (static_cast<size_t>(width) > out_size - 1) width = static_cast<int>(out_size - 1);
    char figure[32];
    int len = 0;
    if (separators) len = grouped_digits(value, figure, sizeof figure);
    if (!separators || len > width)
        len = snprintf(figure, sizeof figure, "%llu", static_cast<unsigned long long>(value));
    // Six units reach every 64-bit value: from the base to its sixth power.
    static const char letters[] = "KMGTPEZ";
    const char* units = unit == field_unit::kbytes ? letters + 1 : letters;
    const uint64_t base = unit == field_unit::count ? 1000 : 1024;
    uint64_t step = 1;
    for (int k = 0; len > width && k < 6; ++k) {
        step *= base; // at most 1024^6 = 2^60
        uint64_t rounded = value / step;
        // Half a unit or more rounds up; the remainder is below 2^60, so doubling it is safe.
        if (value % step * 2 >= step) ++rounded;
        len = snprintf(figure, sizeof figure, "%llu%c", static_cast<unsigned long long>(rounded),
                       units[k]);
    }
    if (len > width) {
        memset(out, '*', static_cast<size_t>(width));
    } else {
        memset(out, ' ', static_cast<size_t>(width - len));
        memcpy(out + (width - len), figure, static_cast<size_t>(len));
    }
    out[width] = '\0';
}

const char* format_number(uint64_t value) {
    format_number_field(number_text, sizeof number_text, value, number_width, true);
    return number_text;
}

void put_number(uint64_t value, int row, int col) {
    put_text_run(row, col, format_number(value), 11);
}

void put_duration(uint64_t seconds, int row, int col) {
    char duration_text[10];
    if (seconds > duration_cap) seconds = duration_cap;
    auto hours = static_cast<unsigned>(seconds / 3600);
    auto minutes = static_cast<unsigned>(seconds % 3600 / 60);
    auto secs = static_cast<unsigned>(seconds % 60);
    if (hours > 0)
        snprintf(duration_text, sizeof duration_text, "%3u:%02u:%02u", hours, minutes, secs);
    else
        snprintf(duration_text, sizeof duration_text, "    %2u:%02u", minutes, secs);
    put_text_run(row, col, duration_text, 9);
}

const char* date_time_string() {
    platform::DateTime now = platform::local_date_time();
    if (now.month < 1 || now.month > 12 || now.day < 1 || now.year < 1900) {
        date_text[0] = '\0';
        return date_text;
    }
    // Two year digits keep the field's width after 1999, as the log's columns expect.
    snprintf(date_text, sizeof date_text, "%02u/%02u/%02u %02u:%02u", unsigned(now.day),
             unsigned(now.month), unsigned(now.year % 100), unsigned(now.hour),
             unsigned(now.minute));
    return date_text;
}

const char* month_name(int n) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return n >= 1 && n <= 12 ? names[n - 1] : "Unk";
}

const char* clip_line(const char* text) {
    copy_text(clip_text, sizeof clip_text,
              text != nullptr ? std::string_view(text, strnlen(text, sizeof clip_text - 1)) : "");
    return clip_text;
}
