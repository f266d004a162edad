// The keyboard unit: the key-name table, its two look-ups, and get_key/poll_key on the
// memory console.
#include "toolkit/keyboard.h"

#include "platform/console.h"
#include "platform/memory_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Copies the names out, because key_names_by_code hands back the same array on each call and a
// later look-up overwrites it. The limit of 16 is the size of that array, so the loop also ends
// when no null follows the names.
std::vector<std::string> names_of(key_code code) {
    std::vector<std::string> out;
    const char** names = key_names_by_code(code);
    for (int i = 0; i < 16 && names[i] != nullptr; ++i) out.push_back(names[i]);
    return out;
}

TEST(KeyNameTable, Shape) {
    std::set<int> codes;
    std::map<int, int> names_per_code;
    std::map<std::string, int> rows_per_name;
    int plus_names = 0;
    for (const key_name_row& row : key_name_table) {
        ASSERT_NE(row.name, nullptr);
        EXPECT_GE(row.code, 1) << row.name;
        EXPECT_LE(row.code, 422) << row.name;
        // The sets and counts tie the totals below together: 248 rows minus 208 different codes
        // leaves 40 rows that give a further name to a code already listed, and the extra names in
        // shared_codes add up to the same 40.
        codes.insert(row.code);
        ++names_per_code[row.code];
        ++rows_per_name[row.name];
        for (const char* p = row.name; *p != '\0'; ++p) {
            EXPECT_TRUE((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                        *p == '+')
                << row.name;
        }
        // Other names join their parts with '-', so a '+' may appear in shift+tab only. The
        // spelling shift-tab is therefore not a key name.
        if (std::strchr(row.name, '+') != nullptr) {
            ++plus_names;
            EXPECT_STREQ(row.name, "shift+tab");
        }
    }
    EXPECT_EQ(key_name_count, 248);
    EXPECT_EQ(codes.size(), 208u);
    EXPECT_EQ(plus_names, 1);
    for (auto [code, n] : names_per_code) EXPECT_LE(n, 3) << code;
    // Names are unique except alt-numplus, which stands in two rows with different codes.
    for (auto [name, n] : rows_per_name) {
        EXPECT_EQ(n, name == "alt-numplus" ? 2 : 1) << name;
    }
    // The order of these two rows matters: look-up by name takes the earlier one, so alt-numplus
    // gives 387 and never 334.
    EXPECT_STREQ(key_name_table[130].name, "alt-numplus");
    EXPECT_EQ(key_name_table[130].code, 387);
    EXPECT_STREQ(key_name_table[240].name, "alt-numplus");
    EXPECT_EQ(key_name_table[240].code, 334);
}

// The first and last row of each group of the table.
struct Row {
    int row;
    const char* name;
    int code;
};
// A group of a single row, such as esc in row 26, is listed once. F11 and F12 stand apart from F1
// to F10 because their codes do not follow on: f10 is 324 and f11 is 389.
const Row group_ends[] = {
    {0, "ctrl-a", 1},
    {25, "ctrl-z", 26},
    {26, "esc", 27},
    {27, "approx", 126},
    {44, "backslash", 92},
    {45, "backspace", 8},
    {62, "slash", 47},
    {63, "ctrl-tab", 404},
    {77, "ctrl-at", 259},
    {78, "alt-a", 286},
    {103, "alt-z", 300},
    {104, "alt-1", 376},
    {123, "alt-rparenth", 385},
    {124, "alt-esc", 257},
    {149, "alt-enter", 284},
    {150, "shift+tab", 271},
    {151, "f1", 315},
    {160, "f10", 324},
    {161, "f11", 389},
    {162, "f12", 390},
    {163, "ctrl-f1", 350},
    {174, "ctrl-f12", 394},
    {175, "shift-f1", 340},
    {186, "shift-f12", 392},
    {187, "alt-f1", 360},
    {198, "alt-f12", 396},
    {199, "insert", 338},
    {208, "down", 336},
    {209, "alt-insert", 418},
    {218, "alt-down", 416},
    {219, "ctrl-insert", 402},
    {228, "ctrl-down", 401},
    {229, "gold", 332},
    {236, "numenter", 13},
    {237, "alt-numslash", 420},
    {241, "alt-numenter", 422},
    {242, "ctrl-numslash", 405},
    {247, "ctrl-gold", 399},
};

TEST(KeyNameTable, GroupsInTheirRows) {
    for (const Row& r : group_ends) {
        EXPECT_STREQ(key_name_table[r.row].name, r.name) << "row " << r.row;
        EXPECT_EQ(key_name_table[r.row].code, r.code) << "row " << r.row;
    }
    // Row i holds the control letter with code i + 1, so row 0 is ctrl-a with 1 and row 25 is
    // ctrl-z with 26.
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(key_name_table[i].code, i + 1);
        // The std::string on the right makes this compare the text; two plain char pointers would
        // be compared by address.
        EXPECT_EQ(key_name_table[i].name, "ctrl-" + std::string(1, static_cast<char>('a' + i)));
    }
    // Only the first ten function keys have codes in an unbroken run. For i = 9 the four rows are
    // 160, 172, 184 and 196, with codes 324, 359, 349 and 369.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(key_name_table[151 + i].code, 315 + i);
        EXPECT_EQ(key_name_table[163 + i].code, 350 + i);
        EXPECT_EQ(key_name_table[175 + i].code, 340 + i);
        EXPECT_EQ(key_name_table[187 + i].code, 360 + i);
    }
}

// Every code with more than one name, and its names in row order.
struct Names {
    int code;
    std::vector<std::string> names;
};
const Names shared_codes[] = {
    {8, {"ctrl-h", "backspace"}},
    {9, {"ctrl-i", "tab"}},
    {10, {"ctrl-j", "ctrl-enter", "ctrl-numenter"}},
    {13, {"ctrl-m", "enter", "numenter"}},
    {27, {"esc", "ctrl-lrbracket", "ctrl-lcbracket"}},
    {28, {"ctrl-backslash", "ctrl-vertline"}},
    {29, {"ctrl-rrbracket", "ctrl-rcbracket"}},
    {30, {"ctrl-6", "ctrl-caret"}},
    {31, {"ctrl-minus", "ctrl-underline"}},
    {259, {"ctrl-2", "ctrl-at"}},
    {42, {"asterisk", "numasterisk"}},
    {43, {"plus", "numplus"}},
    {45, {"minus", "numminus"}},
    {47, {"slash", "numslash"}},
    {338, {"insert", "numinsert"}},
    {339, {"delete", "numdelete"}},
    {376, {"alt-1", "alt-exclamation"}},
    {377, {"alt-2", "alt-at"}},
    {378, {"alt-3", "alt-grate"}},
    {379, {"alt-4", "alt-dollar"}},
    {380, {"alt-5", "alt-percentsign"}},
    {381, {"alt-6", "alt-caret"}},
    {382, {"alt-7", "alt-ampersand"}},
    {383, {"alt-8", "alt-asterisk"}},
    {384, {"alt-9", "alt-lparenth"}},
    {385, {"alt-0", "alt-rparenth"}},
    {386, {"alt-minus", "alt-underline"}},
    {387, {"alt-plus", "alt-numplus"}},
    {282, {"alt-lrbracket", "alt-lcbracket"}},
    {283, {"alt-rrbracket", "alt-rcbracket"}},
    {295, {"alt-semicolon", "alt-colon"}},
    {296, {"alt-apostrophe", "alt-doublequote"}},
    {297, {"alt-backapostrophe", "alt-approx"}},
    {299, {"alt-backslash", "alt-vertline"}},
    {307, {"alt-comma", "alt-lessthan"}},
    {308, {"alt-period", "alt-greaterthan"}},
    {309, {"alt-slash", "alt-questionmark"}},
};

TEST(KeyNamesByCode, SharedCodesInRowOrder) {
    std::set<int> listed;
    for (const Names& n : shared_codes) {
        // Comparing whole vectors checks the order as well as the names, so swapping two rows of
        // one code in the table fails here.
        EXPECT_EQ(names_of(n.code), n.names) << n.code;
        listed.insert(n.code);
    }
    // No other code has more than one name.
    for (const key_name_row& row : key_name_table) {
        // Together with the loop above this covers the whole table: a second name given to a code
        // must also be entered in shared_codes, or this check fails.
        if (listed.count(row.code) == 0) {
            EXPECT_EQ(names_of(row.code).size(), 1u) << row.name;
        }
    }
}

TEST(KeyNamesByCode, CodesWithoutNames) {
    EXPECT_EQ(names_of(334), std::vector<std::string>{"alt-numplus"});
    // Plain characters such as 'a' (97), 'A' (65) and '5' (53) have no key name, and -1, 512 and
    // 100000 lie outside the range of codes. Slot 0 is read without a check, so even these calls
    // must return an array and not a null pointer.
    for (int code : {0, 97, 65, 53, 256, 511, -1, 512, 100000}) {
        EXPECT_EQ(key_names_by_code(code)[0], nullptr) << code;
    }
}

TEST(KeyNamesByCode, ArrayIsReusedAndEndsWithNulls) {
    const char** first = key_names_by_code(13);
    // Code 13 has three names. Slot 2 must be filled first, or the check for cleared slots below
    // would prove nothing.
    ASSERT_STREQ(first[2], "numenter");
    const char** second = key_names_by_code(315);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second[0], "f1");
    // F1 has one name, so the two slots left over from code 13 must be null again; stale names
    // there would be taken for names of F1.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(second[i], nullptr) << "slot " << i;
}

struct ByName {
    const char* name;
    int code;
};
// A name must match in full apart from the case of A to Z: blanks are not trimmed, and neither a
// prefix (es) nor a longer word (escape) is accepted. Failure is -1.
const ByName by_name[] = {
    {"alt-numplus", 387}, // the first row wins; no name reaches 334
    {"ESC", 27},
    {"Esc", 27},
    {"esc", 27},
    {"Shift+Tab", 271},
    {"SHIFT+TAB", 271},
    {"shift-tab", -1},
    {"", -1},
    {" esc", -1},
    {"esc ", -1},
    {"escape", -1},
    {"es", -1},
    {"ctrl-enter", 10},
    {"Ctrl-F12", 394},
    {"ALT-Z", 300},
    {"GOLD", 332},
    {"\xc9sc", -1}, // only A-Z fold
    {"a", -1},
};

TEST(KeyCodeByName, LookUps) {
    for (const ByName& b : by_name) EXPECT_EQ(key_code_by_name(b.name), b.code) << b.name;
    EXPECT_EQ(key_code_by_name(nullptr), -1);
}

TEST(KeyCodeByName, EveryNameGivesTheCodeOfItsFirstRow) {
    for (int i = 0; i < key_name_count; ++i) {
        const key_name_row& row = key_name_table[i];
        int expected = row.code;
        // Looks for an earlier row of the same name. For row 240 it finds row 130, so 387 is
        // expected although the row itself says 334.
        for (int j = 0; j < i; ++j) {
            if (std::strcmp(key_name_table[j].name, row.name) == 0) {
                expected = key_name_table[j].code;
                break;
            }
        }
        EXPECT_EQ(key_code_by_name(row.name), expected) << row.name;
        std::string upper = row.name;
        // Folds a to z by hand, so the result does not depend on the locale; digits, '-' and '+'
        // stay as they are.
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        EXPECT_EQ(key_code_by_name(upper.c_str()), expected) << upper;
    }
}

class KeyboardOnMemoryConsole : public ::testing::Test {
  protected:
    // Runs before each test; the poll test counts on starting with no key queued.
    void SetUp() override { platform::use_memory_console(25, 80); }
};

TEST_F(KeyboardOnMemoryConsole, GetKeyGivesCodesInOrder) {
    const std::vector<int> keys = {315, 'a', 328, 13, 27, 422, 259, 255, 1};
    platform::push_keys(keys);
    for (int k : keys) EXPECT_EQ(get_key(), k);
    // With the queue used up, get_key throws instead of waiting, so a test that reads one key too
    // many fails and does not hang.
    EXPECT_THROW(get_key(), platform::NoMoreKeys);
}

TEST_F(KeyboardOnMemoryConsole, CharacterE0CountsAsExtended) {
    platform::push_key(0xE0); // a character stroke 0xE0 with scan byte 0
    // The character value 0xE0 is also the mark of an extended key, so the code becomes 256 plus
    // the scan byte: 256 + 0 = 256, not 224.
    EXPECT_EQ(get_key(), 256);
}

TEST_F(KeyboardOnMemoryConsole, PollKeyWithNothingWaiting) {
    // 0 means that no key is waiting; it is not the code of a key.
    EXPECT_EQ(poll_key(), 0);
    EXPECT_EQ(platform::queued_keys(), 0u);
    platform::push_keys({'q', 336});
    EXPECT_EQ(poll_key(), 'q');
    EXPECT_EQ(platform::queued_keys(), 1u) << "poll_key takes one key only";
    EXPECT_EQ(poll_key(), 336);
    EXPECT_EQ(poll_key(), 0);
    platform::push_key('s');
    EXPECT_EQ(get_key(), 's') << "an empty poll consumed nothing";
}

} // namespace
