// The bookmarks file's reader over arbitrary bytes: the table stays inside its block and
// its limits, every line it takes is a bookmark line that splits into parts of itself, and
// writing the unchanged table back loses no line of the file.
#include "client/bookmarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/memory.h"

namespace {

// The lines of a text without their line ends (a CR before a line feed is part of the end).
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t cut =
            end > pos && lf != std::string_view::npos && text[end - 1] == '\r' ? end - 1 : end;
        out.emplace_back(text.substr(pos, cut - pos));
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A part of a split line lies inside the line.
bool inside(std::string_view part, std::string_view line) {
    return part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size();
}

void check_split(std::string_view line) {
    bookmark_fields f;
    if (!split_bookmark_line(line, &f)) return;
    if (!inside(f.login, line) || !inside(f.host, line) || !inside(f.directory, line)) std::abort();
    if (f.login.find(' ') != std::string_view::npos) std::abort();
    if (f.host.find(" :") != std::string_view::npos) std::abort();
    if (!f.directory.empty() && f.directory[0] == ' ') std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char* block = static_cast<char*>(Allocate(bookmark_text_size));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_split(text);

    bookmark_text = block;
    build_bookmark_table(text);
    if (bookmark_count < 0 || bookmark_count > bookmark_line_limit) std::abort();
    if (bookmark_fill < bookmark_text || bookmark_fill - bookmark_text > bookmark_text_size)
        std::abort();
    for (int i = 0; i < bookmark_count; ++i) {
        const char* line = bookmark_lines[i];
        if (line < bookmark_text || line >= bookmark_fill) std::abort();
        const size_t n = strnlen(line, static_cast<size_t>(bookmark_fill - line));
        if (line + n >= bookmark_fill) std::abort(); // its NUL inside the used part
        const std::string_view l(line, n);
        if (n == 0 || n > static_cast<size_t>(bookmark_line_length)) std::abort();
        if (l.find(" :") == std::string_view::npos || l.find('\r') != std::string_view::npos)
            std::abort();
        check_split(l);
    }
    if (lines_of(bookmark_file_text()) != lines_of(text)) std::abort();
    // The block stays for the next input: the table must not free it.
    bookmark_text = nullptr;
    bookmark_fill = nullptr;
    bookmark_count = 0;
    return 0;
}
