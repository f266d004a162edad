// One-line entry field, the prompt line and the multi-field entry form.
#pragma once

#include <cstddef>
#include <cstdint>

// entry_field flags: Tab and Shift-Tab end the field; the text shows as '*' per character.
constexpr unsigned entry_tabs = 1;
constexpr unsigned entry_mask = 2;

// entry_field, prompt_line and entry_form results.
constexpr int entry_esc = 1;
constexpr int entry_enter = 2;
constexpr int entry_tab = 3;
constexpr int entry_shift_tab = 4;

// Edits the NUL-terminated buffer in the cells (row, col)..(row, col + size - 1); the text
// holds at most size - 1 characters (the buffer must hold size bytes). Returns 1-4.
int entry_field(char* buffer, int size, uint8_t attr, int row, int col, unsigned flags);
// Asks for one line in a framed box near the bottom of the screen; buffer_size is the size of
// buffer in bytes. Returns 1 (Esc) or 2 (Enter); the buffer holds the edited text either way.
int prompt_line(const char* title, char* buffer, size_t buffer_size, unsigned flags);
// Asks for count lines in one framed box, Tab/Shift-Tab moving between the fields; labels,
// buffers and sizes (bytes of each buffer) have count entries. Returns 1 (Esc) or 2 (Enter).
int entry_form(int count, const char* const* labels, char* const* buffers, const size_t* sizes);
