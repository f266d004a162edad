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

constexpr uint64_t number_cap = 999999999;
constexpr uint64_t duration_cap = 3599999; // 999:59:59

} // namespace

const char* format_number(uint64_t value) {
    if (value > number_cap) value = number_cap;
    auto millions = static_cast<unsigned>(value / 1000000);
    auto thousands = static_cast<unsigned>(value / 1000 % 1000);
    auto units = static_cast<unsigned>(value % 1000);
    if (millions > 0)
        snprintf(number_text, sizeof number_text, "%3u,%03u,%03u", millions, thousands, units);
    else if (thousands > 0)
        snprintf(number_text, sizeof number_text, "    %3u,%03u", thousands, units);
    else
        snprintf(number_text, sizeof number_text, "        %3u", units);
    return number_text;
}

void put_number(uint64_t value, int row, int col) {
    put_string(format_number(value), row, col);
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
    put_string(duration_text, row, col);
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
