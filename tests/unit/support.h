// What many unit tests set up alike: the memory console with the program's screen size on
// it, the options record the tests start from, a client that has just started, a look at
// the whole screen, and temporary paths of a test's own.
//
// ctest runs every test in a process of its own and many at once, so a temporary file name
// must never be fixed: TempDir makes a fresh directory for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/history.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace unit {

// A memory console of rows x cols blank cells, and screen_rows and screen_cols from it.
inline void open_console(int rows = 25, int cols = 80) {
    platform::use_memory_console(rows, cols);
    screen_size_from_console();
}

// Colour i in attribute colour_base + i, so that each colour can be told apart on the screen.
inline void distinct_colours(uint8_t colour_base = 0x10) {
    for (int i = 0; i < colour_count; ++i) options.colour_attrs[i] = uint8_t(colour_base + i);
}

// The options record zeroed, with the default key bindings and distinct colours.
inline void default_options(uint8_t colour_base = 0x10) {
    options = options_record{};
    set_default_keys();
    distinct_colours(colour_base);
}

// A client just started and not connected: an empty history, the connection state reset,
// the control-connection view following the end of the history, the grey-on-black blank.
inline void fresh_session() {
    blank_cell = platform::Cell{' ', 0x07};
    init_control_history();
    reset_connection_state();
    cc_first_line = -1;
    display_mode = mode_control;
}

// Every cell of the screen, row after row.
inline std::vector<platform::Cell> screen_cells() {
    std::vector<platform::Cell> cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) cells.push_back(platform::screen_cell(r, c));
    return cells;
}

// Whether some row of the screen shows text.
inline bool screen_shows(const std::string& text) {
    for (int r = 0; r < screen_rows; ++r)
        if (platform::screen_text(r).find(text) != std::string::npos) return true;
    return false;
}

// The key codes of text typed character by character, then the keys of after.
inline std::vector<int> typed(const std::string& text, std::vector<int> after = {}) {
    std::vector<int> keys(text.begin(), text.end());
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
}

// A fresh directory below the test's temporary directory, removed with all it holds when
// the object goes.
class TempDir {
  public:
    explicit TempDir(const char* tag = "zelk") {
        std::string tmpl =
            (std::filesystem::path(::testing::TempDir()) / (std::string(tag) + "-XXXXXX")).string();
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = name.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory.
    const std::string& path() const { return dir_; }
    // A name inside it.
    std::string operator/(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

} // namespace unit
