/*
 * A file-wide flag decides whether listing_today reads the clock afresh on each call or returns
 * the stored date.
 */
#include "client/listing_date.h"

#include "platform/system.h"

namespace {

bool fixed_date = false;
// The zeros are no valid date, but stay unread until listing_use_date replaces them.
year_month fixed{0, 0};

} // namespace

year_month listing_today() {
    if (fixed_date) return fixed;
    platform::DateTime now = platform::local_date_time();
    return {now.year, now.month};
}

void listing_use_date(int year, int month) {
    fixed = {year, month};
    fixed_date = true;
}

void listing_use_clock() {
    fixed_date = false;
}
