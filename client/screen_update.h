// The one place that knows which drawing makes up the current view, and the popup message
// that stays on the screen until the next redraw.
#pragma once

#include <cstdint>

// update_screen flags: the panel frame rows, the panel list (with its status line), the
// status line alone, and everything.
constexpr uint32_t redraw_frame = 0x10;
constexpr uint32_t redraw_list = 0x02;
constexpr uint32_t redraw_status = 0x08;
constexpr uint32_t redraw_all = 0xffff;

// Redraws the parts of the current view (display_mode) that the flags name.
void update_screen(uint32_t flags);
// The whole current view after the screen changed size, the panels' cursors kept on their
// pages: the toolkit's base view (set_base_redraw).
void redraw_current_view();

// Formats the text (at most 8191 characters) and shows it in a framed box centred a little
// above and left of the middle; returns at once, the box stays until something draws over it.
void popup_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
