// What many unit tests set up alike: the memory console with the program's screen size on
// it, the options record the tests start from, a client that has just started, a look at
// the whole screen, and temporary paths of a test's own.
//
// ctest runs every test in a process of its own and many at once, so a temporary file name
// must never be fixed: TempDir makes a fresh directory for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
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

// Built with a sanitizer: its instrumentation makes time bounds meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool under_sanitizer = true;
#else
inline constexpr bool under_sanitizer = false;
#endif
#else
inline constexpr bool under_sanitizer = false;
#endif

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

// History line i (0 the oldest kept) as a string, "" when there is none.
inline std::string history_text(int32_t i) {
    char line[history_line_size];
    history_line(i, line, sizeof line);
    return line;
}

// The lines appended after mark (history_appended() taken before) that are still kept.
inline std::vector<std::string> history_since(int64_t mark) {
    std::vector<std::string> out;
    const int32_t count = history_count();
    const int64_t oldest = history_appended() - count;
    for (int64_t n = mark > oldest ? mark : oldest; n < oldest + count; ++n)
        out.push_back(history_text(static_cast<int32_t>(n - oldest)));
    return out;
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

// n bytes of a fixed pseudo-random sequence (the same for the same seed).
inline std::string random_bytes(size_t n, unsigned seed) {
    std::string out(n, '\0');
    std::mt19937 rng(seed);
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// The whole content of a file, "" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Makes content the whole file; false when it cannot be written.
inline bool write_file(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

// Whether anything of that name exists, a dangling symbolic link too.
inline bool path_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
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
