// The one place that knows which drawing makes up the current view.
#pragma once

#include <cstdint>

// update_screen flags: the panel frame rows, the panel list (with its status line), the
// status line alone, and everything.
constexpr uint32_t redraw_frame = 0x10;
constexpr uint32_t redraw_list = 0x02;
constexpr uint32_t redraw_status = 0x08;
constexpr uint32_t redraw_all = 0xffff;
// What callers pass after a line went into the history (and login and logoff) and after each
// transferred file: none of the part bits, so the remote panel draws nothing for either,
// while the views that ignore the bits redraw.
constexpr uint32_t redraw_history = 0x04;
constexpr uint32_t redraw_file_done = 0x01;

// Redraws the parts of the current view (display_mode) that the flags name.
void update_screen(uint32_t flags);
// The whole current view after the screen changed size, the panels' cursors kept on their
// pages: the toolkit's base view (set_base_redraw).
void redraw_current_view();
// Makes mode (mode_*) the current view and draws it whole; the control-connection view
// then follows the end of the history.
void show_view(int32_t mode);
