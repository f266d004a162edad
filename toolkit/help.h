// The help topics and the help window.
#pragma once

constexpr int help_topic_count = 10;
// The topics a view asks for (6 and 7 are placeholders that no view shows).
constexpr int help_general = 0;      // the general-help action, in every view
constexpr int help_entry_field = 1;  // the keys of the entry field
constexpr int help_control_view = 2; // context help of the control-connection view
constexpr int help_bookmarks = 3;    // the bookmark window
constexpr int help_transfer = 4;     // the transfer placeholder
constexpr int help_remote_panel = 5; // context help of the remote panel
constexpr int help_viewer = 8;       // the line viewer
constexpr int help_local_panel = 9;  // context help of the local panel
// The texts of topics 0-9, each a list of lines ended by a null entry.
extern const char* const* const help_topics[help_topic_count];

// Shows the help window over the current screen for topic 0-9 until Esc; any other topic
// number does nothing.
void show_help(int topic);
// Shows the null-ended lines in the help window until Esc, then gives the screen and the
// cursor state back.
void help_window(const char* const* lines);
