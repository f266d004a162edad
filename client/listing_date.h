// "Now" as the six-month rule of remote listings sees it: a parser dates an "hh:mm" entry
// in this year or the last, and the remote panel shows the time of day of an entry at most
// six months old and the year of an older one. The local clock, or one fixed date for tests.
#pragma once

struct year_month {
    int year;  // full year, e.g. 2026
    int month; // 1-12
};

// Today's year and month: the local clock's, or the fixed date.
year_month listing_today();
// From now on today is this date / the clock's again.
void listing_use_date(int year, int month);
void listing_use_clock();
