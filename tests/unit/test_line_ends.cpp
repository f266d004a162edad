#include "client/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A download arrives in blocks of any size: what a block ends with must not change what the
// file gets. Each case is the blocks as they arrive and the file they make.
TEST(LineEnds, DownloadTurnsCrLfIntoLfWhereverTheBlocksSplit) {
    struct Case {
        std::vector<std::string> blocks;
        std::string file;
    } cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"},
        {{"a\r", "\nb"}, "a\nb"},     // the pair split between blocks
        {{"a\r", "b"}, "a\rb"},       // a lone CR stays
        {{"a\r\r\n"}, "a\r\n"},       // CR CR LF: the first CR is no line end
        {{"end\r"}, "end\r"},         // a CR at the very end comes out at the end
        {{"\r", "\r", "\n"}, "\r\n"}, // one CR held back at a time
        {{"\r", "", "\n"}, "\n"},     // an empty block keeps what is held back
        {{"\n\n"}, "\n\n"},           // a bare LF is already a line end
        {{"\r\n\r\n", "\r", "\n"}, "\n\n\n"},
        {{""}, ""},
        {{"x\r"}, "x\r"},
        {{std::string("\0\r\n", 3), "\xff"}, std::string("\0\n\xff", 3)}, // any byte passes
    };
    for (const Case& c : cases) {
        bool pending = false;
        std::string file;
        for (const std::string& b : c.blocks) {
            std::string out(b.size() + 1, '#');
            size_t n = crlf_to_lf(b.data(), b.size(), &pending, out.data());
            ASSERT_LE(n, b.size() + 1);
            file.append(out.data(), n);
        }
        char last[1] = {'#'};
        file.append(last, crlf_to_lf_end(&pending, last));
        EXPECT_FALSE(pending);
        EXPECT_EQ(file, c.file) << "blocks: " << c.blocks.size() << ", first " << c.blocks[0];
    }
}

TEST(LineEnds, UploadTurnsEveryLfIntoCrLf) {
    struct Case {
        std::string file;
        std::string wire;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"a\n", "a\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\n", "a\r\r\n"}, // a CR of the file's own stays, the LF still gets one
        {"\r", "\r"},
        {"x\ny\nz", "x\r\ny\r\nz"},
    };
    for (const Case& c : cases) {
        std::string out(2 * c.file.size(), '#');
        size_t n = lf_to_crlf(c.file.data(), c.file.size(), out.data());
        EXPECT_EQ(std::string(out.data(), n), c.wire) << c.file;
    }
    // The bound: a text of line feeds only takes twice its size.
    std::string lfs(1000, '\n');
    std::string out(2000, '#');
    EXPECT_EQ(lf_to_crlf(lfs.data(), lfs.size(), out.data()), 2000u);
}

} // namespace
