// The console's cell grid on the memory backend and its scripted keys (the code pages are
// in test_code_pages.cpp).
#include "platform/console.h"
#include "platform/console_detail.h"
#include "platform/keyboard.h"
#include "platform/memory_console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using platform::Cell;

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it must stand in Cell's own namespace.
// The casts to int print numbers where a uint8_t would print as a character, and std::dec undoes
// the sticky std::hex before the stream is used again.
void PrintTo(const Cell& c, std::ostream* os) {
    *os << "{ch 0x" << std::hex << int(c.ch) << ", attr 0x" << int(c.attr) << std::dec << "}";
}
} // namespace platform

namespace {

// The expected values in the tables below are worked out for 4 rows of 10 columns: 40 cells,
// numbered row * 10 + col. A change here means redoing those tables.
constexpr int rows = 4;
constexpr int cols = 10;
constexpr Cell background{'.', 0x07};

// A small screen filled with dots, so that every written cell shows.
class ConsoleTest : public ::testing::Test {
  protected:
    // The fill comes second because it draws on the console that the first call has just set up.
    void SetUp() override {
        platform::use_memory_console(rows, cols);
        platform::fill_screen(background);
    }
    // Reads one row per call, because read_cells stops at a row's end. Cells a read failed to
    // deliver would stay {0, 0}, which matches neither the background nor a written item.
    static std::vector<Cell> screen() {
        std::vector<Cell> out(rows * cols, Cell{0, 0});
        for (int r = 0; r < rows; ++r) platform::read_cells(r, 0, out.data() + r * cols, cols);
        return out;
    }
};

// ---------------------------------------------------------------- writes and clipping

// One write of n items from (row, col): which cells it must touch (a linear range in row
// order) and which item lands on the first of them.
struct ClipCase {
    const char* what;
    int row, col, n;
    // first_cell is row * cols + col after clipping, so row 1, column 2 gives 12. When count is 0
    // no cell matches and the other two values are unused.
    int first_cell, count, first_item;
};

// In the negative column case, four items start at column -2 of row 2: items 0 and 1 fall left of
// the screen, items 2 and 3 land on cells 20 and 21. The INT_MIN and INT_MAX rows guard the
// clipping arithmetic, since negating INT_MIN or adding 5 to INT_MAX would overflow an int.
const ClipCase clip_cases[] = {
    {"inside a row", 1, 2, 3, 12, 3, 0},
    {"whole row", 2, 0, 10, 20, 10, 0},
    {"stops at the row end, never wrapping", 1, 8, 4, 18, 2, 0},
    {"stops at the screen end", 3, 8, 5, 38, 2, 0},
    {"from the last cell", 3, 9, 3, 39, 1, 0},
    {"negative column drops leading items", 2, -2, 4, 20, 2, 2},
    {"negative column past the run", 2, -5, 3, 0, 0, 0},
    {"negative column, huge", 2, INT_MIN, 5, 0, 0, 0},
    {"row above the screen", -1, 0, 5, 0, 0, 0},
    {"row below the screen", 4, 0, 5, 0, 0, 0},
    {"column past the right edge", 0, 10, 3, 0, 0, 0},
    {"nothing to write", 1, 1, 0, 0, 0, 0},
    {"negative count", 1, 1, -7, 0, 0, 0},
    {"huge count fills the rest of its row", 1, 5, INT_MAX, 15, 5, 0},
};

// The write operations, each with what it must leave of a cell and what it must set.
struct WriteOp {
    const char* name;
    bool sets_char;
    bool sets_attr;
    // When set, the check expects items[0] in each touched cell, however many leading copies were
    // clipped away.
    bool same_item; // n copies of one item rather than a run of items
    // Called with row, column and count, in the order ClipCase holds them.
    std::function<void(int, int, int)> write;
};

// Differs from the background's 0x07, so a write that wrongly sets or wrongly skips the attribute
// shows up in the comparison.
constexpr uint8_t new_attr = 0x1E;
// The 52 letters are far fewer than INT_MAX, so the huge count case depends on the run being
// clipped before the items are read. The letters all differ, which makes an offset by one visible.
const char items[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Gives the same run as items, in cell form, so one expectation serves the character and the cell
// writes. The loop stops at the NUL, which therefore becomes no cell.
std::vector<Cell> item_cells() {
    std::vector<Cell> v;
    for (const char* p = items; *p; ++p) v.push_back(Cell{static_cast<uint8_t>(*p), new_attr});
    return v;
}

std::vector<WriteOp> write_ops() {
    return {
        {"write_chars", true, false, false,
         [](int r, int c, int n) { platform::write_chars(r, c, items, n); }},
        {"write_chars_attr", true, true, false,
         [](int r, int c, int n) { platform::write_chars_attr(r, c, items, n, new_attr); }},
        {"write_cells", true, true, false,
         [](int r, int c, int n) {
             // Built on the first call and kept, so the pointer handed to write_cells stays valid
             // and the vector is not rebuilt for each clip case.
             static const std::vector<Cell> cells = item_cells();
             platform::write_cells(r, c, cells.data(), n);
         }},
        {"write_n_attr", false, true, true,
         [](int r, int c, int n) { platform::write_n_attr(r, c, new_attr, n); }},
        {"write_n_char", true, false, true,
         [](int r, int c, int n) { platform::write_n_char(r, c, 'A', n); }},
        {"write_n_cell", true, true, true,
         [](int r, int c, int n) {
             // 'A' equals items[0], the character the check looks for when same_item is set.
             platform::write_n_cell(r, c, Cell{'A', new_attr}, n);
         }},
    };
}

TEST_F(ConsoleTest, EveryWriteIsClippedAndSetsOnlyItsPart) {
    for (const WriteOp& op : write_ops()) {
        for (const ClipCase& k : clip_cases) {
            SCOPED_TRACE(std::string(op.name) + ": " + k.what);
            // Without a new fill, cells written by the previous case would remain and be taken for
            // stray writes of this one.
            platform::fill_screen(background);
            op.write(k.row, k.col, k.n); // a clipped run never reads past the items
            const std::vector<Cell> s = screen();
            // Compares the whole screen and not just the touched range, so a write that spills
            // into a neighbouring row fails too.
            for (int i = 0; i < rows * cols; ++i) {
                Cell want = background;
                if (i >= k.first_cell && i < k.first_cell + k.count) {
                    // For the case starting at column -2, cell 21 gives 2 + 21 - 20 = 3, so 'D' is
                    // expected there.
                    const int item = op.same_item ? 0 : k.first_item + i - k.first_cell;
                    if (op.sets_char) want.ch = static_cast<uint8_t>(items[item]);
                    if (op.sets_attr) want.attr = new_attr;
                }
                ASSERT_EQ(s[i], want) << "cell " << i / cols << "," << i % cols;
            }
        }
    }
}

TEST_F(ConsoleTest, ReadCellsFollowsTheSameClippingAndLeavesTheRestAlone) {
    platform::write_chars(2, 0, "0123456789", 10);
    platform::write_chars(3, 0, "abcdefghij", 10);
    struct Case {
        const char* what;
        int row, col, n;
        const char* want; // characters read, '?' where out must stay untouched
    } cases[] = {
        {"up to the row end, never the next row", 2, 8, 4, "89??"},
        {"past the screen end", 3, 8, 4, "ij??"},
        {"negative column", 2, -2, 4, "??01"},
        {"outside the screen", 5, 0, 3, "???"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The buffer starts with a character and an attribute that are not on the screen, so
        // positions the read skips can be told from those it fills. With column -2, out[0] and
        // out[1] stand for columns -2 and -1 and keep their '?'; column 0 arrives in out[2].
        std::vector<Cell> out(k.n, Cell{'?', 0x99});
        platform::read_cells(k.row, k.col, out.data(), k.n);
        std::string got;
        for (const Cell& c : out) got.push_back(static_cast<char>(c.ch));
        EXPECT_EQ(got, k.want);
    }
}

TEST_F(ConsoleTest, FillScreenSetsEveryCell) {
    platform::fill_screen(Cell{0xB0, 0x4F});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    for (const Cell& c : screen()) ASSERT_EQ(c, (Cell{0xB0, 0x4F}));
}

TEST_F(ConsoleTest, ScreenTextHelpersClipToTheRow) {
    platform::write_chars(0, 0, "0123456789", 10);
    EXPECT_EQ(platform::screen_text(0), "0123456789");
    // Without a count the text runs to the row's end; a count of 50 from the same column gives the
    // same three characters.
    EXPECT_EQ(platform::screen_text(0, 7), "789");
    EXPECT_EQ(platform::screen_text(0, 7, 50), "789");
    EXPECT_EQ(platform::screen_text(0, 2, 3), "234");
    // A row off the screen gives empty text, whereas the single-cell helpers throw. Column 10 is
    // the first one past the edge.
    EXPECT_EQ(platform::screen_text(9, 0), "");
    EXPECT_THROW(platform::screen_attr(0, 10), std::out_of_range);
    EXPECT_THROW(platform::screen_cell(-1, 0), std::out_of_range);
}

// ---------------------------------------------------------------- teletype

struct TtyCase {
    const char* what;
    const char* text;
    // Needs exactly four entries, as the test indexes it with each row number. A '.' is a cell
    // never touched, a blank is one that scrolling brought in.
    std::vector<std::string> rows_after; // every row of the screen
    int cur_row, cur_col;
    int bells;
};

// clang-format off
const TtyCase tty_cases[] = {
    {"plain text advances the cursor", "hello",
     {"hello.....", "..........", "..........", ".........."}, 0, 5, 0},
    {"CR returns to column 0", "abc\rX",
     {"Xbc.......", "..........", "..........", ".........."}, 0, 1, 0},
    {"LF starts the next line at column 0", "ab\ncd",
     {"ab........", "cd........", "..........", ".........."}, 1, 2, 0},
    {"BS steps back without erasing", "abc\b\bX",
     {"aXc.......", "..........", "..........", ".........."}, 0, 2, 0},
    {"BS stops at column 0", "\b\bX",
     {"X.........", "..........", "..........", ".........."}, 0, 1, 0},
    {"TAB moves to the next multiple of 8", "a\tb",
     {"a.......b.", "..........", "..........", ".........."}, 0, 9, 0},
    {"TAB past the row end starts the next row", "123456789\tx",
     {"123456789.", "x.........", "..........", ".........."}, 1, 1, 0},
    {"BEL rings and writes nothing", "a\ab\a",
     {"ab........", "..........", "..........", ".........."}, 0, 2, 2},
    {"a full row wraps at once", "0123456789ab",
     {"0123456789", "ab........", "..........", ".........."}, 1, 2, 0},
    {"other control bytes are shown, not acted on", "\x1b[1\x7f",
     {"\x1b[1\x7f......", "..........", "..........", ".........."}, 0, 4, 0},
    {"LF on the last row scrolls", "1\n2\n3\n4\n5",
     {"2.........", "3.........", "4.........", "5         "}, 3, 1, 0},
    {"wrapping off the last cell scrolls", "\n\n\n0123456789",
     {"..........", "..........", "0123456789", "          "}, 3, 0, 0},
};
// clang-format on

TEST_F(ConsoleTest, TeletypeActsOnControlCharactersAndScrolls) {
    for (const TtyCase& k : tty_cases) {
        SCOPED_TRACE(k.what);
        // The cursor and the bell count carry over between writes, so each case needs a fresh
        // console to start at the origin with no bells.
        platform::use_memory_console(rows, cols);
        platform::fill_screen(background);
        // Example: in "1\n2\n3\n4\n5" the fourth line feed comes with the cursor on row 3, so the
        // screen moves up one, "1" is lost and "5" lands in the new blank row. In "0123456789ab"
        // the tenth character already moves the cursor to row 1, so "ab" ends at column 2.
        platform::tty_write(k.text, strlen(k.text));
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(platform::screen_text(r), k.rows_after[r]) << "row " << r;
        // Starting from -1 makes a call that leaves either value unset fail the comparison.
        int r = -1, c = -1;
        platform::get_cursor_pos(&r, &c);
        EXPECT_EQ(r, k.cur_row);
        EXPECT_EQ(c, k.cur_col);
        EXPECT_EQ(platform::bells_rung(), k.bells);
    }
}

TEST_F(ConsoleTest, TeletypeKeepsAttributesAndScrollsInABlankRow) {
    for (int r = 0; r < rows; ++r) platform::write_n_attr(r, 0, 0x1E, cols);
    // From the last row, 'x' goes to (3, 0) and the line feed then scrolls it to (2, 0). The row
    // that comes in gets the plain 0x07, not the 0x1E of the rows around it.
    platform::set_cursor_pos(3, 0);
    platform::tty_write("x\n", 2);
    EXPECT_EQ(platform::screen_cell(2, 0), (Cell{'x', 0x1E})); // kept its attribute, moved up
    for (int c = 0; c < cols; ++c) EXPECT_EQ(platform::screen_cell(3, c), (Cell{' ', 0x07}));
}

TEST_F(ConsoleTest, TeletypeFromACursorOffTheScreenStaysOnIt) {
    // By the time the character is drawn, each coordinate has been brought to its nearest edge on
    // its own: (-3, 50) becomes (0, 9), and (99, -4) becomes (3, 0).
    platform::set_cursor_pos(-3, 50);
    platform::tty_write("x", 1);
    EXPECT_EQ(platform::screen_text(0), ".........x");
    platform::set_cursor_pos(99, -4);
    platform::tty_write("y", 1);
    EXPECT_EQ(platform::screen_text(3), "y.........");
}

// ---------------------------------------------------------------- cursor and bell

TEST_F(ConsoleTest, CursorStartsVisibleAtTheOriginAndKeepsWhatIsSet) {
    EXPECT_EQ(platform::get_cursor_attr(), 0);
    int r = -1, c = -1;
    platform::get_cursor_pos(&r, &c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
    platform::set_cursor_attr(platform::cursor_hidden_attr);
    platform::set_cursor_pos(2, 7);
    EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);
    platform::get_cursor_pos(&r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 7);
    platform::use_memory_console(rows, cols); // a fresh console forgets it all
    EXPECT_EQ(platform::get_cursor_attr(), 0);
}

TEST_F(ConsoleTest, BellsAreCountedAndResetWithTheConsole) {
    platform::console_bell();
    platform::console_bell();
    EXPECT_EQ(platform::bells_rung(), 2);
    platform::use_memory_console(rows, cols);
    EXPECT_EQ(platform::bells_rung(), 0);
}

// ---------------------------------------------------------------- resizes

int handler_calls = 0;
// Packs both dimensions into one number, so 2 rows by 4 columns reads 20004. It is taken inside
// the handler, which shows that the console already reports the new size when the handler runs.
int size_seen_by_handler = 0;
void count_resize() {
    ++handler_calls;
    size_seen_by_handler = platform::console_rows() * 10000 + platform::console_cols();
}

// A key read reaching a scripted size change: what the grid keeps, and the handler once
// per change, before the key that follows.
TEST_F(ConsoleTest, AResizeKeepsWhatFitsAndCallsTheHandlerBeforeTheNextKey) {
    // The counter lives outside the fixture and keeps its value between tests, so it starts from
    // zero here.
    handler_calls = 0;
    platform::set_console_resize_handler(count_resize);
    for (int r = 0; r < rows; ++r) platform::write_chars(r, 0, "0123456789", cols);
    // The bottom right cell is the position that a shrink in either direction has to pull back
    // onto the screen.
    platform::set_cursor_pos(3, 9);
    struct Case {
        int rows, cols;
        std::vector<std::string> screen;
        int cur_row, cur_col;
    };
    // The cases run one after another on the same console, so their order matters. Shrinking to
    // 2x4 loses the rest for good, which is why growing to 3x6 shows blanks after "0123". The last
    // case leaves the size at 1x1 and still expects one handler call.
    const Case cases[] = {
        {2, 4, {"0123", "0123"}, 1, 3},
        {3, 6, {"0123  ", "0123  ", "      "}, 1, 3},
        {1, 1, {"0"}, 0, 0},
        {0, -5, {"0"}, 0, 0}, // a size below one cell is taken as one cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        const int calls = handler_calls;
        // The resize waits in the queue with the keys: the single read below first applies it,
        // then returns the 'k' behind it.
        platform::push_resize(c.rows, c.cols);
        platform::push_key('k');
        platform::KeyStroke k{};
        ASSERT_TRUE(platform::read_key_stroke(&k, false));
        EXPECT_EQ(k.ch, 'k');
        EXPECT_EQ(handler_calls, calls + 1);
        // The expected size comes from the expected text, because the requested one may be below a
        // single cell.
        const int want_rows = static_cast<int>(c.screen.size());
        const int want_cols = static_cast<int>(c.screen[0].size());
        EXPECT_EQ(size_seen_by_handler, want_rows * 10000 + want_cols) << "the size came first";
        ASSERT_EQ(platform::console_rows(), want_rows);
        ASSERT_EQ(platform::console_cols(), want_cols);
        for (int r = 0; r < want_rows; ++r) EXPECT_EQ(platform::screen_text(r), c.screen[r]);
        int r = -1, col = -1;
        platform::get_cursor_pos(&r, &col);
        EXPECT_EQ(r, c.cur_row);
        EXPECT_EQ(col, c.cur_col);
    }
    // The grid never takes more than it can show: a huge claim is cut to the limit.
    platform::push_resize(65535, 65535);
    // A key has to follow here too, because this read is a waiting one and would throw on an empty
    // queue.
    platform::push_key('k');
    platform::KeyStroke k{};
    ASSERT_TRUE(platform::read_key_stroke(&k, true));
    EXPECT_EQ(platform::console_rows(), platform::detail::max_rows);
    EXPECT_EQ(platform::console_cols(), platform::detail::max_cols);
    // Writes go on clipped to the new size; no key, no handler.
    platform::write_chars(platform::detail::max_rows - 1, platform::detail::max_cols - 2, "xyz", 3);
    EXPECT_EQ(platform::screen_text(platform::detail::max_rows - 1, platform::detail::max_cols - 2),
              "xy");
    const int calls = handler_calls;
    // A poll with nothing queued returns false at once and must not call the handler again for a
    // size already reported.
    EXPECT_FALSE(platform::read_key_stroke(&k, false));
    EXPECT_EQ(handler_calls, calls);
    // The handler is set process-wide, so it would otherwise still be called by resizes in later
    // tests.
    platform::set_console_resize_handler(nullptr);
}

TEST_F(ConsoleTest, MemoryConsoleIsNeverFullScreenAndReportsItsSize) {
    platform::console_start_fullscreen(); // nothing to do on the memory backend
    EXPECT_FALSE(platform::console_is_fullscreen());
    EXPECT_EQ(platform::console_rows(), rows);
    EXPECT_EQ(platform::console_cols(), cols);
    EXPECT_EQ(platform::screen_cell(0, 0), background); // the screen was left alone
}

// ---------------------------------------------------------------- scripted keys

TEST_F(ConsoleTest, KeysComeOutAsPcStrokesInOrder) {
    // Codes below 256 are characters with scan 0; from 256 on, the character is 0 and the scan
    // code is the rest, so 315 gives scan 59 and 511 gives 255. 255 itself is still a character.
    platform::push_keys({'a', 13, 27, 315, 256 + 0x4B, 255, 511});
    platform::push_key(0);
    EXPECT_EQ(platform::queued_keys(), 8u);
    const struct {
        uint8_t ch, scan;
    } want[] = {{'a', 0}, {13, 0}, {27, 0}, {0, 59}, {0, 0x4B}, {255, 0}, {0, 255}, {0, 0}};
    for (const auto& w : want) {
        // Both start at 1 so that an expected 0 has to be written by the call.
        uint8_t ch = 1, scan = 1;
        ASSERT_TRUE(platform::detail::memory_pop_stroke(&ch, &scan, true));
        EXPECT_EQ(ch, w.ch);
        EXPECT_EQ(scan, w.scan);
    }
    EXPECT_EQ(platform::queued_keys(), 0u);
}

TEST_F(ConsoleTest, EmptyQueueFailsAWaitingReadAndAnswersAPoll) {
    platform::push_key('x');
    uint8_t ch = 0, scan = 0;
    ASSERT_TRUE(platform::detail::memory_pop_stroke(&ch, &scan, false));
    EXPECT_FALSE(platform::detail::memory_pop_stroke(&ch, &scan, false));
    // Waiting on an empty queue throws instead of blocking, so a test whose script runs out of
    // keys ends with an error and does not hang. Other tests use this to look at a screen that is
    // waiting for a key.
    EXPECT_THROW(platform::detail::memory_pop_stroke(&ch, &scan, true), platform::NoMoreKeys);
    try {
        platform::detail::memory_pop_stroke(&ch, &scan, true);
    } catch (const platform::NoMoreKeys& e) {
        EXPECT_NE(std::string(e.what()).find("key queue is empty"), std::string::npos);
    }
}

TEST_F(ConsoleTest, QueueIsEmptiedByAFreshConsoleAndRefusesBadCodes) {
    platform::push_keys({1, 2, 3});
    platform::use_memory_console(rows, cols);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_TRUE(platform::detail::memory_console_active());
    // Accepted codes run from 0 to 511, and these two lie just outside each end. The count
    // afterwards shows that a refused code leaves nothing in the queue.
    EXPECT_THROW(platform::push_key(-1), std::invalid_argument);
    EXPECT_THROW(platform::push_key(512), std::invalid_argument);
    EXPECT_EQ(platform::queued_keys(), 0u);
}

// ---------------------------------------------------------------- threads

// The transfer watcher and the data threads draw too: one call is one whole change.
TEST_F(ConsoleTest, ConcurrentCallsNeverTearARow) {
    constexpr int writers = 4;
    std::vector<std::thread> threads;
    // Several threads may set it at the same time, so it is atomic; it is read only after the
    // joins.
    std::atomic<bool> torn{false};
    for (int t = 0; t < writers; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t, &torn] {
            const std::string row(cols, static_cast<char>('A' + t));
            for (int i = 0; i < 2000; ++i) {
                platform::write_chars_attr(1, 0, row.data(), cols, static_cast<uint8_t>(t));
                Cell got[cols];
                platform::read_cells(1, 0, got, cols);
                // Another writer may have replaced the row in between, so the cells are compared
                // with each other and not with this thread's letter. Each letter goes with one
                // attribute, and a mixture of either kind means a call was split.
                for (const Cell& c : got) {
                    if (c.ch != got[0].ch || c.attr != got[0].attr) torn = true;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(torn.load());
}

} // namespace
