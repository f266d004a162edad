// The popup message: a framed box with a short text that is drawn and left on the screen
// while the caller goes on working; the next redraw of the area under it takes it away.
#pragma once

// Formats the text (at most 8191 characters) and shows it in a framed box centred a little
// above and left of the middle; returns at once, the box stays until something draws over it.
void popup_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
