// The rows both panels share, driven by their default keys in each panel: select, select-all,
// deselect-all, the two filters, the sorts; what the lists, the cursor and the screen show
// after each.
#include "client/panel_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dispatch.h"
#include "client/localfiles.h"
#include "client/session.h"
#include "panel_fixture.h"
#include "platform/memory_console.h"

namespace {

using namespace panels;
using strings = std::vector<std::string>;

const char* panel_name(int32_t mode) {
    return mode == mode_local ? "local" : "remote";
}

// Each test runs in the remote and in the local panel, over the same entries.
class BothPanels : public PanelTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        connect();
        show(GetParam());
    }
    // The keys, each handed to the dispatcher as the main loop does.
    static void press(const std::vector<int>& keys) {
        for (int key : keys) dispatch_key(key);
    }
};

INSTANTIATE_TEST_SUITE_P(Panels, BothPanels, ::testing::Values(mode_remote, mode_local),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                             return std::string(panel_name(i.param));
                         });

struct MarkCase {
    const char* what;
    const char* start;      // the cursor entry before the keys
    std::vector<int> keys;  // handed to the dispatcher one after the other
    std::vector<int> input; // what the prompts read
    strings marked;         // afterwards, in list order
    const char* cursor;     // the cursor entry afterwards
};

// Sorted by name: "..", pub, zdir, a.txt, b.zip, c.txt, noext.
const MarkCase mark_cases[] = {
    {"select marks a file and moves down", "a.txt", {k::insert}, {}, {"a.txt"}, "b.zip"},
    {"select again unmarks", "a.txt", {k::insert, k::up, k::insert}, {}, {}, "b.zip"},
    {"select on a directory only moves", "pub", {k::insert}, {}, {}, "zdir"},
    {"select on .. only moves", "..", {k::insert}, {}, {}, "pub"},
    {"select on the last entry marks it and stays", "noext", {k::insert}, {}, {"noext"}, "noext"},
    {"select-all marks every file and no directory",
     "a.txt",
     {k::ctrl_numplus},
     {},
     {"a.txt", "b.zip", "c.txt", "noext"},
     "a.txt"},
    {"deselect-all", "b.zip", {k::ctrl_numplus, k::ctrl_numminus}, {}, {}, "b.zip"},
    {"select-by-filter",
     "a.txt",
     {k::plus},
     typed("*.txt", {k::enter}),
     {"a.txt", "c.txt"},
     "a.txt"},
    {"select-by-filter with the * it offers marks every file",
     "pub",
     {k::plus},
     {k::enter},
     {"a.txt", "b.zip", "c.txt", "noext"},
     "pub"},
    {"select-by-filter ? takes one character",
     "a.txt",
     {k::plus},
     typed("?.zip", {k::enter}),
     {"b.zip"},
     "a.txt"},
    {"select-by-filter a* needs a character after the a",
     "a.txt",
     {k::plus},
     typed("a*", {k::enter}),
     {"a.txt"},
     "a.txt"},
    {"select-by-filter ended with Esc changes no mark",
     "a.txt",
     {k::insert, k::plus},
     typed("*", {k::esc}),
     {"a.txt"},
     "b.zip"},
    {"select-by-filter with an empty text marks nothing",
     "a.txt",
     {k::plus},
     {k::del, k::enter},
     {},
     "a.txt"},
    {"select-by-filter adds to the marks",
     "a.txt",
     {k::insert, k::plus},
     typed("*.zip", {k::enter}),
     {"a.txt", "b.zip"},
     "b.zip"},
    {"deselect-by-filter",
     "a.txt",
     {k::ctrl_numplus, k::minus},
     typed("*.txt", {k::enter}),
     {"b.zip", "noext"},
     "a.txt"},
    {"deselect-by-filter ended with Esc changes no mark",
     "a.txt",
     {k::ctrl_numplus, k::minus},
     typed("*.txt", {k::esc}),
     {"a.txt", "b.zip", "c.txt", "noext"},
     "a.txt"},
    {"deselect-by-filter with the * it offers unmarks all",
     "a.txt",
     {k::ctrl_numplus, k::minus},
     {k::enter},
     {},
     "a.txt"},
};

TEST_P(BothPanels, MarkingRows) {
    for (const MarkCase& c : mark_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        put_cursor(c.start);
        platform::push_keys(c.input);
        const int bells = platform::bells_rung();
        press(c.keys);
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_EQ(platform::bells_rung(), bells);
        EXPECT_EQ(display_mode, GetParam());
        EXPECT_EQ(marked(), c.marked);
        EXPECT_EQ(cursor(), index_of(c.cursor));

        // The status line counts the marks; every line shows in the colour of what it is.
        char status[64];
        std::snprintf(status, sizeof status, "Marked %5zu file(s)", c.marked.size());
        EXPECT_NE(platform::screen_text(0).find(status), std::string::npos)
            << platform::screen_text(0);
        int32_t n = 0;
        const file_entry* e = list(&n);
        for (int32_t i = 0; i < n; ++i) {
            const bool dir = (e[i].flags & entry_dir) != 0;
            const bool mark = (e[i].flags & entry_marked) != 0;
            const uint8_t want = i == cursor() ? (mark  ? 0x3E
                                                  : dir ? 0x31
                                                        : 0x30)
                                 : mark        ? 0x0E
                                        : options.colour_attrs[dir ? clr_dir : clr_regular_file];
            EXPECT_EQ(platform::screen_attr(row_of(e[i].name), 60), want) << e[i].name;
        }
    }
}

TEST_P(BothPanels, SelectScrollsOneLineWhenTheCursorPassesTheLastRow) {
    // 32 entries on 21 list rows.
    add_numbered("f%02d.dat", 25, false);
    SetUp();
    put_cursor("f14.dat"); // index 20, the last list row
    ASSERT_EQ(cursor(), 20);
    dispatch_key(k::insert);
    EXPECT_EQ(marked(), strings{"f14.dat"});
    EXPECT_EQ(cursor(), 21);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(row_of("f14.dat"), 21);
    EXPECT_EQ(platform::screen_attr(22, 60), 0x30); // the cursor on the last row
    EXPECT_EQ(platform::screen_attr(21, 60), 0x0E);
    // Further down the list scrolls on line by line; the last entry keeps the cursor.
    dispatch_key(k::insert);
    EXPECT_EQ(top(), 2);
    dispatch_key(k::end);
    const int32_t last = static_cast<int32_t>(names().size()) - 1;
    const int32_t end_top = top();
    dispatch_key(k::insert);
    EXPECT_EQ(cursor(), last);
    EXPECT_EQ(top(), end_top);
    EXPECT_EQ(marked(), (strings{"f14.dat", "f15.dat", "noext"}));
    dispatch_key(k::insert); // the same entry again
    EXPECT_EQ(cursor(), last);
    EXPECT_EQ(marked(), (strings{"f14.dat", "f15.dat"}));
}

TEST_P(BothPanels, MarkingAndMovingOnAnEmptyListKeepCursorAndTopAtZero) {
    if (GetParam() == mode_remote) {
        ASSERT_EQ(ChangeRemoteDirectory("/work/empty"), 0);
    } else {
        // A directory removed while it is the current one reads as empty, without "..".
        ASSERT_EQ(::mkdir("gone", 0755), 0);
        ASSERT_EQ(::chdir("gone"), 0);
        ASSERT_EQ(::rmdir((*local_ / "gone").c_str()), 0);
        build_local_filelist(nullptr);
    }
    ASSERT_TRUE(names().empty());
    for (int key : {k::insert, k::down, k::end, k::insert, k::ctrl_numplus, k::up, k::insert,
                    k::pgdn, k::ctrl_numminus, k::home}) {
        dispatch_key(key);
        EXPECT_EQ(cursor(), 0) << key;
        EXPECT_EQ(top(), 0) << key;
    }
    EXPECT_NE(platform::screen_text(0).find("Total     0 file(s)"), std::string::npos);
    EXPECT_EQ(platform::screen_text(2).find_first_not_of(' '), std::string::npos);
}

struct SortCase {
    const char* what;
    std::vector<int> keys;
    strings files; // the files in list order
    strings dirs;  // the directories in list order, before the files; empty: not checked
};

const SortCase sort_cases[] = {
    {"name", {k::ctrl_f3}, {"a.txt", "b.zip", "c.txt", "noext"}, {"..", "pub", "zdir"}},
    {"extension, then name",
     {k::ctrl_f4},
     {"noext", "a.txt", "c.txt", "b.zip"},
     {"..", "pub", "zdir"}},
    {"size, bigger first",
     {k::ctrl_f6},
     {"a.txt", "c.txt", "b.zip", "noext"},
     {"..", "pub", "zdir"}},
    // The local ".." has the time of the test's temporary directory: directories unchecked.
    {"time, older first", {k::ctrl_f5}, {"noext", "b.zip", "c.txt", "a.txt"}, {}},
    {"name reversed",
     {k::ctrl_f3, k::ctrl_f8},
     {"noext", "c.txt", "b.zip", "a.txt"},
     {"zdir", "pub", ".."}},
    {"size reversed: smaller first, directories still first",
     {k::ctrl_f6, k::ctrl_f8},
     {"noext", "b.zip", "c.txt", "a.txt"},
     {"zdir", "pub", ".."}},
    {"reversed twice",
     {k::ctrl_f8, k::ctrl_f8},
     {"a.txt", "b.zip", "c.txt", "noext"},
     {"..", "pub", "zdir"}},
};

TEST_P(BothPanels, SortRowsOrderTheListAndPutTheCursorFirst) {
    for (const SortCase& c : sort_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        put_cursor("c.txt");
        // A garbled screen: the sort redraws the whole view.
        platform::fill_screen(platform::Cell{'#', 0x4F});
        const int bells = platform::bells_rung();
        press(c.keys);
        EXPECT_EQ(platform::bells_rung(), bells);
        int32_t n = 0;
        file_entry* e = list(&n);
        strings files, dirs;
        for (int32_t i = 0; i < n; ++i) {
            if (e[i].flags & entry_dir) {
                EXPECT_TRUE(files.empty()) << e[i].name << " after a file";
                dirs.emplace_back(e[i].name);
            } else {
                files.emplace_back(e[i].name);
            }
        }
        EXPECT_EQ(files, c.files);
        if (!c.dirs.empty()) {
            EXPECT_EQ(dirs, c.dirs);
        }
        EXPECT_EQ(cursor(), 0);
        EXPECT_EQ(top(), 0);
        EXPECT_EQ(platform::screen_text(1), std::string(80, '\xC4'));
        EXPECT_NE(platform::screen_text(2).find(std::string("\xB3 ") + names()[0]),
                  std::string::npos)
            << platform::screen_text(2);
    }
}

TEST_P(BothPanels, UnsortedIsReadingOrderAndReverseLeavesIt) {
    for (const std::vector<int>& keys :
         {std::vector<int>{k::ctrl_f7}, std::vector<int>{k::ctrl_f7, k::ctrl_f8}}) {
        SetUp();
        press(keys);
        int32_t n = 0;
        file_entry* e = list(&n);
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(e[i].index, i) << e[i].name;
        if (GetParam() == mode_remote) {
            EXPECT_EQ(names(), (strings{"..", "zdir", "c.txt", "a.txt", "pub", "noext", "b.zip"}));
        }
    }
}

} // namespace
