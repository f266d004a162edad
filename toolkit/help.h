// The help topics and the help window.
#pragma once

constexpr int help_topic_count = 10;
// The texts of topics 0-9, each a list of lines ended by a null entry.
extern const char* const* const help_topics[help_topic_count];

// Shows the help window over the current screen for topic 0-9 until Esc; any other topic
// number does nothing.
void show_help(int topic);
// Shows the null-ended lines in the help window until Esc, then gives the screen and the
// cursor state back.
void help_window(const char* const* lines);
