#include "client/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/history.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "platform/console.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

using platform::Cell;

// Default keys of the actions used here.
constexpr int k_ctrl_a = 1, k_ctrl_d = 4, k_ctrl_k = 11, k_ctrl_l = 12, k_ctrl_o = 15,
              k_ctrl_p = 16, k_ctrl_t = 20, k_ctrl_v = 22, k_ctrl_w = 23, k_esc = 27, k_space = 32,
              k_alt_f = 289, k_alt_c = 302, k_alt_n = 305, k_f1 = 315, k_f4 = 318, k_f10 = 324,
              k_left = 331, k_right = 333, k_shift_f1 = 340, k_enter = 13;

std::vector<Cell> snapshot() {
    std::vector<Cell> cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) cells.push_back(platform::screen_cell(r, c));
    return cells;
}

bool screen_shows(const std::string& text) {
    for (int r = 0; r < screen_rows; ++r)
        if (platform::screen_text(r).find(text) != std::string::npos) return true;
    return false;
}

class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::use_memory_console(25, 80);
        screen_size_from_console();
        options = options_record{};
        set_default_keys();
        for (int i = 0; i < colour_count; ++i) options.colour_attrs[i] = uint8_t(0x10 + i);
        blank_cell = Cell{' ', 0x07};
        init_control_history();
        reset_connection_state();
        dir_mode = 1;
        cc_first_line = -1;
        display_mode = mode_control;
        ControlHistoryPrintf("[-]init() done......");
    }
};

TEST_F(Dispatch, KeysNoHandlerTakesBeepInEveryView) {
    for (int mode : {mode_remote, mode_control, mode_local, mode_transfer}) {
        for (int key : {k_right, k_left, int('x')}) {
            display_mode = mode;
            int bells = platform::bells_rung();
            dispatch_key(key);
            EXPECT_EQ(platform::bells_rung(), bells + 1) << "mode " << mode << " key " << key;
        }
    }
}

TEST_F(Dispatch, ActionsThatNeedAConnectionDoNothingAndDoNotBeep) {
    for (int mode : {mode_remote, mode_control, mode_local, mode_transfer}) {
        for (int key : {k_ctrl_t, k_alt_n, k_ctrl_w, k_ctrl_p, k_ctrl_o, k_f4, k_alt_c}) {
            display_mode = mode;
            update_screen(redraw_all);
            std::vector<Cell> before = snapshot();
            int bells = platform::bells_rung();
            // A prompt or a question would read a key from the empty queue and throw.
            EXPECT_EQ(do_key_common(key), 1) << key;
            dispatch_key(key);
            EXPECT_EQ(platform::bells_rung(), bells) << "mode " << mode << " key " << key;
            EXPECT_EQ(display_mode, mode);
            EXPECT_EQ(transfer_type_wanted, 1);
            EXPECT_EQ(dir_mode, 1);
            EXPECT_TRUE(snapshot() == before) << "mode " << mode << " key " << key;
        }
    }
}

TEST_F(Dispatch, AutocontrolAndUseflagsToggleTheLoadedOptions) {
    struct Case {
        int key;
        int32_t options_record::*field;
    } cases[] = {{k_ctrl_a, &options_record::auto_switch_to_control},
                 {k_alt_f, &options_record::use_flags}};
    for (const Case& c : cases) {
        options.*c.field = 0;
        dispatch_key(c.key);
        EXPECT_EQ(options.*c.field, 1);
        dispatch_key(c.key);
        EXPECT_EQ(options.*c.field, 0);
    }
}

TEST_F(Dispatch, ScreenRedrawPutsTheViewBack) {
    update_screen(redraw_all);
    std::vector<Cell> view = snapshot();
    platform::fill_screen(Cell{'#', 0x4F});
    dispatch_key(k_ctrl_d);
    EXPECT_TRUE(snapshot() == view);
}

TEST_F(Dispatch, LogoffWithoutAConnectionAsksNothingAndRedraws) {
    update_screen(redraw_all);
    std::vector<Cell> view = snapshot();
    platform::fill_screen(Cell{'#', 0x4F});
    int bells = platform::bells_rung();
    dispatch_key(k_ctrl_k);
    EXPECT_TRUE(snapshot() == view);
    EXPECT_EQ(platform::bells_rung(), bells);
    EXPECT_EQ(Connected, 0);
}

TEST_F(Dispatch, EscInTheHostPromptLeavesTheClientLoggedOff) {
    int lines = ControlHistory.count.load();
    platform::push_keys({k_esc});
    dispatch_key(k_ctrl_l);
    EXPECT_EQ(Connected, 0);
    EXPECT_EQ(ControlHistory.count.load(), lines);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_EQ(display_mode, mode_control);
}

TEST_F(Dispatch, ExitAsksAndNoLeavesEverythingAsItWas) {
    update_screen(redraw_all);
    std::vector<Cell> view = snapshot();
    for (int answer : {int('n'), k_esc}) {
        platform::push_keys({answer});
        dispatch_key(k_f10);
        EXPECT_TRUE(snapshot() == view);
        EXPECT_EQ(display_mode, mode_control);
    }
}

TEST_F(Dispatch, ExitQuestionText) {
    EXPECT_THROW(dispatch_key(k_f10), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows("       Exit ZELK ?      "));
}

TEST_F(Dispatch, ExitOnYesEndsWithStatusZero) {
    EXPECT_EXIT(
        {
            platform::push_keys({'y'});
            dispatch_key(k_f10);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            platform::push_keys({k_enter});
            display_mode = mode_local;
            dispatch_key(k_f10);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Dispatch, VersionBoxNamesTheProgramAndItsVersion) {
    EXPECT_THROW(dispatch_key(k_ctrl_v), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows("ZELK : "));
    EXPECT_TRUE(screen_shows("  Version 0.70 compiled Apr 30 1996, 13:26:07 "));
}

TEST_F(Dispatch, HelpKeys) {
    struct Case {
        int mode;
        int key;
        const char* shown; // a line of the topic
    } cases[] = {
        {mode_control, k_shift_f1, "ZELK"}, // general help, topic 0
        {mode_transfer, k_shift_f1, "ZELK"},
        {mode_control, k_f1, "Control Connection window"}, // topic 2
        {mode_remote, k_f1, "remote"},                     // topic 5
        {mode_local, k_f1, "local"},                       // topic 9
    };
    for (const Case& c : cases) {
        SetUp();
        display_mode = c.mode;
        update_screen(redraw_all);
        std::vector<Cell> before = snapshot();
        EXPECT_THROW(dispatch_key(c.key), platform::NoMoreKeys);
        EXPECT_FALSE(snapshot() == before) << "no help window for key " << c.key;
        EXPECT_TRUE(screen_shows(c.shown)) << c.key << " in mode " << c.mode;
    }
}

TEST_F(Dispatch, TransferStatusViewRunsOnlyTheCommonActions) {
    display_mode = mode_transfer;
    int bells = platform::bells_rung();
    dispatch_key(k_space); // switch-to-cc belongs to the views, not to the common actions
    EXPECT_EQ(display_mode, mode_transfer);
    EXPECT_EQ(platform::bells_rung(), bells + 1);
    dispatch_key(k_ctrl_d); // screen-redraw is common
    EXPECT_EQ(platform::bells_rung(), bells + 1);
}

TEST_F(Dispatch, ViewSwitchesGoRoundTheThreeViews) {
    struct Step {
        int from;
        int key;
        int to;
    } steps[] = {
        {mode_control, k_space, mode_remote}, {mode_remote, k_space, mode_control},
        {mode_control, '\t', mode_local},     {mode_local, '\t', mode_remote},
        {mode_remote, '\t', mode_local},      {mode_local, k_space, mode_control},
    };
    for (const Step& s : steps) {
        display_mode = s.from;
        cc_first_line = 3;
        int bells = platform::bells_rung();
        dispatch_key(s.key);
        EXPECT_EQ(display_mode, s.to) << s.from << " key " << s.key;
        EXPECT_EQ(platform::bells_rung(), bells);
        if (s.to == mode_control) {
            EXPECT_EQ(cc_first_line, -1);
            EXPECT_EQ(platform::screen_text(0, 0, 20), " Control Connection ");
        }
    }
}

TEST_F(Dispatch, RemotePanelActionsWithoutAConnectionAreTakenSilently) {
    display_mode = mode_remote;
    // download, delete, reread, select, the moves: nothing happens, no beep.
    for (int key : {319, 322, 18, 338, 328, 336, 329, 337, 327, 335, 13}) {
        int bells = platform::bells_rung();
        dispatch_key(key);
        EXPECT_EQ(platform::bells_rung(), bells) << key;
        EXPECT_EQ(display_mode, mode_remote);
    }
}

} // namespace
