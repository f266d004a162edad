// The drive chooser, the retrying file open and the launcher of the external text viewer.
#pragma once

#include <cstdint>
#include <cstdio>

// Shows the drive box over the current screen (not saved: the caller redraws), lets the user
// pick one of the system's drives and makes it the current drive. Returns the chosen drive
// number (1 = A:); the caller's re-read of the local list takes the drive that is current.
int choose_drive();
// The same over an explicit map of existing drives (bit 0 = A: .. bit 25 = Z:) with the
// given current drive; choose_drive passes the system's.
int choose_drive_from(uint32_t drive_map, int current);

// platform::open_stream(name, mode) (fopen's modes, never waiting in the open), tried up to
// 5 times with 100 ms of sleep after each failed attempt (so a name that never opens costs
// 500 ms). Returns the stream or null.
FILE* fopen_retry(const char* name, const char* mode);

// Runs the text-viewer option on the file name and waits for it: the screen is cleared,
// full-screen mode is left while the viewer runs and taken again after; the caller redraws.
// The name reaches the viewer as one argument, unchanged ("./" put in front of a leading
// '-'); nothing runs when the option is empty.
void run_external_viewer(const char* name);
