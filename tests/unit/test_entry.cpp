/*
 * Drives the single entry field, the prompt box and the multi-field form through a console held in
 * memory, then compares the return value, the buffer and the screen cells with what is expected. A
 * test opens the console, queues keys and only then makes the call, because the field reads its
 * keys from that queue. A call that gets an ending key returns a code. A call that runs out of
 * keys throws NoMoreKeys instead, which leaves the half-edited screen and cursor in place for
 * inspection. Guard bytes around small buffers show whether a call wrote past the size it was
 * given.
 */
#include "toolkit/entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

using platform::Cell;

// The box, the field and the 0x07 background have three different attributes, so a check on one
// cell tells which of them was drawn there.
constexpr uint8_t box_colour = 0x1F;
constexpr uint8_t field_colour = 0x30;

// Extended keys lie above 255 and so cannot collide with a typed byte: 0xFF is still a character,
// as the HighCharacters case shows.
constexpr int k_bs = 8, k_tab = 9, k_enter = 13, k_esc = 27, k_stab = 271, k_f1 = 315;
constexpr int k_home = 327, k_left = 331, k_right = 333, k_end = 335, k_ins = 338, k_del = 339;

// The filler that the field being edited draws in its empty cells. Form fields that are not being
// edited are padded with blanks instead.
const std::string dots(int n) {
    return std::string(n, '\xFA');
}

// Cells are collected row by row at the current screen size, so two snapshots can match only if
// the console had the same dimensions for both.
std::vector<Cell> snapshot() {
    std::vector<Cell> cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) cells.push_back(platform::screen_cell(r, c));
    return cells;
}

// Going through unsigned char keeps bytes from 128 up as key codes 128 to 255; a signed char would
// turn them into negative codes.
void type(const std::string& text) {
    for (unsigned char ch : text) platform::push_key(ch);
}

// The -1 start values match no expected position, so a query that stored nothing would fail the
// comparison.
std::pair<int, int> cursor() {
    int row = -1, col = -1;
    platform::get_cursor_pos(&row, &col);
    return {row, col};
}

class Entry : public ::testing::Test {
  protected:
    void SetUp() override { open_console(25, 80); }
    // Also called in the middle of tests, to get a clean background again after a throw has left a
    // box or field on the screen.
    void open_console(int rows, int cols) {
        unit::open_console(rows, cols);
        options.colour_attrs[clr_dialog_box_text] = box_colour;
        options.colour_attrs[clr_dialog_box_entryfield] = field_colour;
        // The '%' fill makes the edges visible: a cell that still holds '%' in 0x07 was not drawn
        // over.
        for (int r = 0; r < rows; ++r) platform::write_n_cell(r, 0, Cell{'%', 0x07}, cols);
        // Starting with a hidden cursor lets the prompt tests see both that editing shows it and
        // that returning hides it again.
        show_cursor(0);
    }
};

struct FieldCase {
    const char* name;
    const char* initial;
    // Counts the terminating NUL, so size 5 holds at most four characters.
    int size;
    unsigned flags;
    // Must finish with a key that ends the field, because the test queues one more key behind
    // these and expects to find it unread.
    std::vector<int> keys;
    // 1 for Esc, 2 for Enter, and with entry_tabs 3 for Tab and 4 for Shift-Tab.
    int result;
    const char* text;
};

// Adds only the parameter interface, since Entry already brings in the test base class and
// TestWithParam would bring in a second one.
class Field : public Entry, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(Field, Keys) {
    const FieldCase& c = GetParam();
    char buffer[64];
    // Nonzero filler, so that a terminator the field failed to write is not supplied by chance.
    memset(buffer, 0x55, sizeof buffer);
    snprintf(buffer, sizeof buffer, "%s", c.initial);
    platform::push_keys(c.keys);
    // A marker behind the real keys. If the field ends too early, more than one key is left; if it
    // reads on, the marker is gone.
    platform::push_key('#');
    EXPECT_EQ(entry_field(buffer, c.size, field_colour, 5, 10, c.flags), c.result);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(platform::queued_keys(), 1u) << "the field ended on the last key";
}

// Deleting, typing or an unrelated key such as F1 as the first key drops the old text, while
// cursor keys, Ins, Tab, Enter and Esc keep it. At size 5, 'z' in front of "abcd" pushes out the
// last character and gives "zabc". Going on with 'y', 'x' and 'w' gives "zyxw" with the cursor on
// the last cell, where 'v' is ignored. An initial text of exactly size characters is cut by one,
// but a longer one starts empty.
INSTANTIATE_TEST_SUITE_P(
    Editing, Field,
    ::testing::Values(
        FieldCase{"FirstKeyReplaces", "abc", 10, 0, {'x', k_enter}, 2, "x"},
        FieldCase{"MovingFirstKeeps", "abc", 10, 0, {k_right, 'x', k_enter}, 2, "abcx"},
        FieldCase{"EnterAtOnce", "abc", 10, 0, {k_enter}, 2, "abc"},
        FieldCase{"EscAtOnce", "abc", 10, 0, {k_esc}, 1, "abc"},
        FieldCase{"EscKeepsTheEdit", "abc", 10, 0, {'p', 'q', k_esc}, 1, "pq"},
        FieldCase{"BackspaceFirstEmpties", "abc", 10, 0, {k_bs, k_enter}, 2, ""},
        FieldCase{"DeleteFirstEmpties", "abc", 10, 0, {k_del, k_enter}, 2, ""},
        FieldCase{"OtherKeyFirstEmpties", "abc", 10, 0, {k_f1, k_enter}, 2, ""},
        FieldCase{"BackspaceLeftOfCursor", "abc", 10, 0, {k_left, k_bs, k_enter}, 2, "ac"},
        FieldCase{"BackspaceAtStart", "abc", 10, 0, {k_home, k_bs, k_enter}, 2, "abc"},
        FieldCase{"DeleteUnderCursor", "abc", 10, 0, {k_home, k_del, k_enter}, 2, "bc"},
        FieldCase{"DeleteAtEnd", "abc", 10, 0, {k_end, k_del, k_enter}, 2, "abc"},
        FieldCase{"InsertAtHome", "abc", 10, 0, {k_home, 'z', k_enter}, 2, "zabc"},
        FieldCase{"LeftStopsAtZero", "abc", 10, 0, {k_home, k_left, 'q', k_enter}, 2, "qabc"},
        FieldCase{"RightStopsAtEnd",
                  "ab",
                  10,
                  0,
                  {k_home, k_right, k_right, k_right, 'c', k_enter},
                  2,
                  "abc"},
        FieldCase{"Overwrite", "abc", 10, 0, {k_home, k_ins, 'x', 'y', k_enter}, 2, "xyc"},
        FieldCase{"OverwriteAppendsAtEnd", "abc", 10, 0, {k_ins, 'z', k_enter}, 2, "abcz"},
        FieldCase{"InsToggles", "abc", 10, 0, {k_home, k_ins, 'x', k_ins, 'y', k_enter}, 2, "xybc"},
        FieldCase{"FullFieldLastCell", "abcd", 5, 0, {k_end, 'e', k_enter}, 2, "abcd"},
        FieldCase{"InsertLosesTheLast", "abcd", 5, 0, {k_home, 'z', k_enter}, 2, "zabc"},
        FieldCase{"InsertUntilTheLastCell",
                  "abcd",
                  5,
                  0,
                  {k_home, 'z', 'y', 'x', 'w', 'v', k_enter},
                  2,
                  "zyxw"},
        FieldCase{
            "TypingStopsAtCapacity", "", 5, 0, {'1', '2', '3', '4', '5', '6', k_enter}, 2, "1234"},
        FieldCase{"TooLongStartsEmpty", "0123456789A", 10, 0, {k_enter}, 2, ""},
        FieldCase{"ExactSizeIsCut", "0123456789", 10, 0, {k_enter}, 2, "012345678"},
        FieldCase{"HighCharacters", "", 10, 0, {0xE9, 0xFF, 32, k_enter}, 2, "\xE9\xFF "},
        FieldCase{"ControlKeysNotTyped", "abc", 10, 0, {k_end, 1, 31, k_enter}, 2, "abc"},
        FieldCase{"TabWithoutFlag", "abc", 10, 0, {k_tab, k_stab, k_enter}, 2, "abc"},
        FieldCase{"TabWithFlag", "abc", 10, entry_tabs, {k_tab}, 3, "abc"},
        FieldCase{"ShiftTabWithFlag", "abc", 10, entry_tabs, {k_stab}, 4, "abc"},
        FieldCase{"MaskKeepsTheText", "", 10, entry_mask, {'p', 'w', k_enter}, 2, "pw"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Entry, TheFieldOnTheScreen) {
    char buffer[16] = "abc";
    platform::push_keys({k_left});
    EXPECT_THROW(entry_field(buffer, 10, field_colour, 5, 10, 0), platform::NoMoreKeys);
    // Reads one cell more on each side of the ten-cell field: 1 + 3 + 7 + 1 = 12, with the '%' at
    // both ends untouched.
    EXPECT_EQ(platform::screen_text(5, 9, 12), "%abc" + dots(7) + "%");
    for (int c = 10; c < 20; ++c) EXPECT_EQ(platform::screen_attr(5, c), field_colour) << c;
    EXPECT_EQ(platform::screen_attr(5, 20), 0x07);
    // The cursor starts behind "abc" at column 10 + 3 = 13, and Left takes it to 12.
    EXPECT_EQ(cursor(), std::make_pair(5, 12));

    // The buffer still holds "abc", and a new call makes Backspace a first key again, so it
    // empties the whole field instead of removing the 'c'.
    platform::push_keys({k_bs});
    EXPECT_THROW(entry_field(buffer, 10, field_colour, 5, 10, 0), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(5, 10, 10), dots(10));
    EXPECT_EQ(cursor(), std::make_pair(5, 10));
}

TEST_F(Entry, TheMaskShowsOneStarPerCharacter) {
    char buffer[16] = "secret";
    // End comes first so that 'x' is appended; as the first key it would replace "secret" and
    // leave one star.
    platform::push_keys({k_end, 'x'});
    EXPECT_THROW(entry_field(buffer, 10, field_colour, 3, 0, entry_mask), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(3, 0, 10), "*******" + dots(3));
    EXPECT_STREQ(buffer, "secretx");
}

TEST_F(Entry, PromptLine) {
    std::vector<Cell> before = snapshot();
    char buffer[100] = "ftp.example.org";
    platform::push_keys({k_end});
    EXPECT_THROW(prompt_line(" Host name ", buffer, sizeof buffer, 0), platform::NoMoreKeys);
    // Rows 19..21, columns 4..76; the field from column 6 over 80 - 11 cells.
    EXPECT_EQ(platform::screen_text(19, 3, 15), "%\xDA\xC4 Host name \xC4");
    EXPECT_EQ(platform::screen_text(19, 75, 3), "\xC4\xBF%");
    EXPECT_EQ(platform::screen_text(20, 4, 2), "\xB3 ");
    // 80 - 11 = 69 cells, of which the 15 characters of the name leave 54 for the filler. The
    // cursor then stands at 6 + 15 = 21.
    EXPECT_EQ(platform::screen_text(20, 6, 69), "ftp.example.org" + dots(54));
    EXPECT_EQ(platform::screen_text(20, 75, 2), " \xB3");
    EXPECT_EQ(platform::screen_text(21, 4, 73), "\xC0" + std::string(71, '\xC4') + "\xD9");
    EXPECT_EQ(platform::screen_attr(20, 5), box_colour);
    EXPECT_EQ(platform::screen_attr(20, 6), field_colour);
    EXPECT_EQ(platform::screen_attr(20, 74), field_colour);
    EXPECT_EQ(platform::screen_attr(20, 75), box_colour);
    EXPECT_EQ(platform::screen_attr(18, 10), 0x07);
    EXPECT_NE(platform::get_cursor_attr(), platform::cursor_hidden_attr);
    EXPECT_EQ(cursor(), std::make_pair(20, 21));

    // The throw above left the box on the screen, so a clean background is needed before the
    // snapshot that the returning call must restore.
    open_console(25, 80);
    before = snapshot();
    platform::push_keys({'x', 'y', k_enter});
    EXPECT_EQ(prompt_line(" Host name ", buffer, sizeof buffer, 0), 2);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);

    // Esc returns 1 but does not bring back "xy": the edit made before it stays in the buffer.
    platform::push_keys({'z', k_esc});
    EXPECT_EQ(prompt_line(" Host name ", buffer, sizeof buffer, 0), 1);
    EXPECT_STREQ(buffer, "z");
}

TEST_F(Entry, PromptLineMasksAPassword) {
    char buffer[32] = "";
    type("hunter2");
    EXPECT_THROW(prompt_line(" Password ", buffer, sizeof buffer, entry_mask),
                 platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(20, 6, 10), "*******" + dots(3));
    EXPECT_STREQ(buffer, "hunter2");
}

// The mask at every length, from one character to a full field: typed, opened with, and
// edited, the field shows one '*' per character and no character of the secret shows
// anywhere on the screen.
class Mask : public Entry {
  protected:
    // Characters that nothing else on the screen (the '%' background, frames, the title
    // " Password ") holds.
    const std::string secret = "QXR2M8R3C3RIU7XJS8PV2TCG1VT7VGB1AOB2N2L7B";

    // Looks for any single character of the secret, not the whole string, so even one leaked
    // character in one row counts.
    bool secret_shows() const {
        for (int r = 0; r < screen_rows; ++r)
            if (platform::screen_text(r).find_first_of(secret) != std::string::npos) return true;
        return false;
    }
    // The field at (row, col) of size cells shows n stars and the empty cells behind them.
    void expect_masked(int row, int col, int size, int n, const std::string& what) {
        EXPECT_EQ(platform::screen_text(row, col, size), std::string(n, '*') + dots(size - n))
            << what << ", " << n << " character(s)";
        EXPECT_FALSE(secret_shows()) << what << ", " << n << " character(s)";
    }
};

TEST_F(Mask, EveryLengthTypedOpenedWithAndEdited) {
    constexpr int size = 10;
    // Both numbers are offsets to n, so that every edit ends with n stars. For n = 4, the
    // Backspace row types five characters and removes one, and the row that adds one in front
    // types three and then 'Q'.
    struct Edit {
        const char* what;
        int typed;             // characters typed first (for the first n: n + typed)
        std::vector<int> keys; // then these
        int shown;             // stars expected, for the first n: n + shown
    };
    const Edit edits[] = {
        {"typed", 0, {}, 0},
        {"typed, then Backspace", 1, {k_bs}, 0},
        {"typed, then Home and Delete", 1, {k_home, k_del}, 0},
        {"typed, then Home and one more in front", -1, {k_home, 'Q'}, 0},
        {"typed, then Left", 0, {k_left}, 0},
    };
    for (const Edit& e : edits) {
        for (int n = 1; n < size; ++n) {
            const int typed = n + e.typed;
            // A field of 10 holds nine characters, so rows that type one extra have no valid start
            // at n = 9.
            if (typed < 0 || typed >= size) continue;
            // A fresh screen each round, so stars left by the previous length cannot satisfy the
            // check.
            open_console(25, 80);
            char buffer[size + 1] = "";
            type(secret.substr(0, static_cast<size_t>(typed)));
            platform::push_keys(e.keys);
            EXPECT_THROW(entry_field(buffer, size, field_colour, 3, 0, entry_mask),
                         platform::NoMoreKeys);
            expect_masked(3, 0, size, n + e.shown, e.what);
            EXPECT_EQ(strlen(buffer), static_cast<size_t>(n + e.shown)) << e.what;
        }
    }
    // Opened on a stored text: masked from the first drawing on, before any key.
    for (int n = 1; n < size; ++n) {
        open_console(25, 80);
        char buffer[size + 1];
        snprintf(buffer, sizeof buffer, "%s", secret.substr(0, static_cast<size_t>(n)).c_str());
        // No keys are queued, so the throw comes at the first read and the screen shows only the
        // initial drawing.
        EXPECT_THROW(entry_field(buffer, size, field_colour, 3, 0, entry_mask),
                     platform::NoMoreKeys);
        expect_masked(3, 0, size, n, "opened with");
        EXPECT_EQ(std::string(buffer), secret.substr(0, static_cast<size_t>(n)));
    }
}

TEST_F(Mask, ThePasswordPromptAtEveryLength) {
    char buffer[32];
    const int longest = static_cast<int>(sizeof buffer) - 1;
    // Runs to 32 for a buffer of 32: the last round types one character too many and still expects
    // 31 stars and one filler cell.
    for (int n = 1; n <= longest + 1; ++n) {
        open_console(25, 80);
        buffer[0] = '\0';
        type(secret.substr(0, static_cast<size_t>(n)));
        EXPECT_THROW(prompt_line(" Password ", buffer, sizeof buffer, entry_mask),
                     platform::NoMoreKeys);
        // The field takes the buffer's size: one more character than fits changes nothing.
        const int shown = n <= longest ? n : longest;
        expect_masked(20, 6, static_cast<int>(sizeof buffer), shown, "prompt");
        EXPECT_EQ(std::string(buffer), secret.substr(0, static_cast<size_t>(shown)));
    }
}

// A buffer with guard bytes behind it: no field may write past the size it was given.
struct Guarded {
    // Char arrays need no padding between them, so the first byte written past buffer lands in
    // guard.
    char buffer[8];
    char guard[8];
};

TEST_F(Entry, PromptLineKeepsToTheBufferSize) {
    struct Case {
        int cols;
        size_t size;
        size_t longest;
    };
    // The field gets cols - 11 cells if that is at least 2, and never more than size; one cell
    // goes to the NUL. At 13 columns that is 2 cells and one character, while at 12 it would be 1
    // cell, so the buffer's 8 applies and seven characters fit.
    const Case cases[] = {
        {80, 8, 7}, // a small buffer limits the field
        {200, 8, 7},
        {80, 1, 0}, // room for the NUL only
        // Too narrow for one character: the screen does not limit the field, the buffer does.
        {10, 8, 7},
        {11, 8, 7},
        {12, 8, 7},
        {1, 8, 7},
        {13, 8, 1}, // room for one character
    };
    for (const Case& c : cases) {
        open_console(25, c.cols);
        Guarded g;
        memset(&g, 0x55, sizeof g);
        g.buffer[0] = '\0';
        // Twelve letters are more than any case can hold, so each one is tested at its limit.
        type("abcdefghijkl");
        platform::push_key(k_enter);
        EXPECT_EQ(prompt_line(" T ", g.buffer, c.size, 0), 2) << c.cols << " " << c.size;
        EXPECT_EQ(strlen(g.buffer), c.longest) << c.cols << " " << c.size;
        EXPECT_EQ(std::string(g.buffer, c.longest), std::string("abcdefghijkl", c.longest));
        for (char ch : g.guard) ASSERT_EQ(ch, 0x55);
        // Where size is less than the array, the rest of buffer must keep its filler too: for size
        // 1 that is seven bytes.
        for (size_t i = c.size; i < sizeof g.buffer; ++i) ASSERT_EQ(g.buffer[i], 0x55);
    }
}

TEST_F(Entry, A128ByteBufferOnA200ColumnScreen) {
    open_console(25, 200);
    char buffer[128] = "";
    // 200 - 11 = 189 cells would take all 150 characters, so the 127 that remain show that the
    // buffer is the limit here.
    type(std::string(150, 'k'));
    platform::push_key(k_enter);
    EXPECT_EQ(prompt_line(" Path ", buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(strlen(buffer), 127u);
}

// The three arrays are parallel: one index selects a field's label, buffer and size. Each test
// gets a new fixture object, so edits do not carry over between tests.
class Form : public Entry {
  protected:
    char one[100] = "one";
    char two[100] = "two";
    char three[100] = "three";
    const char* labels[3] = {"Host:", "User:", "Directory:"};
    char* buffers[3] = {one, two, three};
    size_t sizes[3] = {sizeof one, sizeof two, sizeof three};
};

TEST_F(Form, Layout) {
    EXPECT_THROW(entry_form(3, labels, buffers, sizes), platform::NoMoreKeys);
    // r2 = 21, r1 = 12: a label row and a field row per field, separators between.
    EXPECT_EQ(platform::screen_text(12, 4, 2), "\xDA\xC4");
    for (int sep : {15, 18})
        EXPECT_EQ(platform::screen_text(sep, 3, 75), "%\xC3" + std::string(71, '\xC4') + "\xB4%");
    EXPECT_EQ(platform::screen_text(13, 6, 6), "Host: ");
    EXPECT_EQ(platform::screen_text(16, 6, 6), "User: ");
    EXPECT_EQ(platform::screen_text(19, 6, 11), "Directory: ");
    EXPECT_EQ(platform::screen_text(14, 6, 69), "one" + dots(66)) << "the field being edited";
    // Only the field being edited shows the filler; the others are padded with blanks to the full
    // 69 cells.
    EXPECT_EQ(platform::screen_text(17, 6, 69), "two" + std::string(66, ' '));
    EXPECT_EQ(platform::screen_text(20, 6, 69), "three" + std::string(64, ' '));
    for (int row : {14, 17, 20}) {
        EXPECT_EQ(platform::screen_attr(row, 5), box_colour);
        EXPECT_EQ(platform::screen_attr(row, 6), field_colour);
        EXPECT_EQ(platform::screen_attr(row, 74), field_colour);
        EXPECT_EQ(platform::screen_attr(row, 75), box_colour);
    }
    EXPECT_EQ(platform::screen_text(21, 4, 48),
              "\xC0\xC4 Use Tab/Shift-Tab to move between fields \xC4\xC4\xC4\xC4");
    EXPECT_EQ(platform::screen_text(11, 4, 1), "%");
    EXPECT_EQ(cursor(), std::make_pair(14, 9));
}

TEST_F(Form, ShiftTabFromTheFirstGoesToTheLast) {
    platform::push_keys({k_stab});
    EXPECT_THROW(entry_form(3, labels, buffers, sizes), platform::NoMoreKeys);
    // Moving back from the first field wraps to the third, on row 20, with the cursor behind
    // "three" at 6 + 5 = 11.
    EXPECT_EQ(cursor(), std::make_pair(20, 11));
    EXPECT_EQ(platform::screen_text(20, 6, 10), "three" + dots(5));
}

TEST_F(Form, Moves) {
    struct Case {
        std::vector<int> keys;
        int result;
        const char *one, *two, *three;
    };
    // In the first case Shift-Tab wraps to the third field, 'Z' replaces its text, Tab wraps to
    // the first, 'Y' replaces that one, and Enter ends the form from there.
    const Case cases[] = {
        {{k_stab, 'Z', k_tab, 'Y', k_enter}, 2, "Y", "two", "Z"},
        {{k_tab, k_tab, k_tab, 'q', k_esc}, 1, "q", "two", "three"},
        {{k_tab, k_enter}, 2, "one", "two", "three"},
        {{k_tab, k_tab, k_esc}, 1, "one", "two", "three"},
        // A field entered again starts afresh: its first key replaces the text again.
        {{'a', k_tab, k_stab, 'b', k_enter}, 2, "b", "two", "three"},
        {{k_tab, k_end, 'x', k_stab, k_stab, k_stab, k_end, 'y', k_enter},
         2,
         "one",
         "twoxy",
         "three"},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's buffers, so the texts are put back before each one.
        snprintf(one, sizeof one, "one");
        snprintf(two, sizeof two, "two");
        snprintf(three, sizeof three, "three");
        open_console(25, 80);
        std::vector<Cell> before = snapshot();
        platform::push_keys(c.keys);
        EXPECT_EQ(entry_form(3, labels, buffers, sizes), c.result) << "case " << (&c - cases);
        EXPECT_STREQ(one, c.one) << "case " << (&c - cases);
        EXPECT_STREQ(two, c.two) << "case " << (&c - cases);
        EXPECT_STREQ(three, c.three) << "case " << (&c - cases);
        // Whether the form ended by Enter or Esc, the screen under it must be restored cell for
        // cell.
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);
    }
}

TEST_F(Form, EachFieldKeepsToItsBufferSize) {
    Guarded g;
    memset(&g, 0x55, sizeof g);
    snprintf(g.buffer, 4, "ab");
    buffers[1] = g.buffer;
    // Less than the real array, so bytes 4 to 7 act as guards as well. Of the six digits typed,
    // three fit beside the NUL.
    sizes[1] = 4;
    platform::push_key(k_tab);
    type("123456");
    platform::push_key(k_enter);
    EXPECT_EQ(entry_form(3, labels, buffers, sizes), 2);
    EXPECT_STREQ(g.buffer, "123");
    for (size_t i = 4; i < sizeof g.buffer; ++i) ASSERT_EQ(g.buffer[i], 0x55);
    for (char ch : g.guard) ASSERT_EQ(ch, 0x55);
}

TEST_F(Form, TheFormShowsTextUnmasked) {
    snprintf(two, sizeof two, "pass");
    EXPECT_THROW(entry_form(3, labels, buffers, sizes), platform::NoMoreKeys);
    // Row 17 is the second field, which is not being edited here, so this checks the text as the
    // form itself first draws it.
    EXPECT_EQ(platform::screen_text(17, 6, 4), "pass");
}

} // namespace
