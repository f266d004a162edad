// Stand-in for the transfer status screen, which replaces this file whole. Until then no
// transfer runs and the screen draws nothing. Everything client/status_screen.h declares is
// defined here, so that a missing piece of the real module is a link error.
#include "client/status_screen.h"

transfer_counters transfer_stats;

void init_transfer_stats() {}

void show_transfer_stats() {}
