// Modal message box (Yes/No or OK) and choice box, drawn centred over the current screen.
#pragma once

// message_box flags: warning colours, Yes/No buttons, an OK button.
constexpr unsigned box_warn = 1;
constexpr unsigned box_yes_no = 2;
constexpr unsigned box_ok = 4;

// Formats the text (cut at 8191 characters) and shows it; returns 1 for Yes, 0 for No or Esc
// (an OK box's result means nothing).
int message_box(unsigned flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats the text (the arguments follow the answers) and shows it with the '\n'-separated
// answers as buttons; returns the chosen answer 1..n from the left, or 0 for Esc.
int ask_choice(unsigned flags, const char* format, const char* answers, ...)
    __attribute__((format(printf, 2, 4)));

// The dialogs behind message_box and ask_choice, on a finished text.
int message_dialog(unsigned flags, const char* text);
int choice_dialog(unsigned flags, const char* text, const char* answers);
