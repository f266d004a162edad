// Key definitions: the default bindings, the user's bindings of the section keys, and
// what the user sees when a key name is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/ini.h"
#include "config/keydefs.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/keyboard.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"

namespace {

struct Binding {
    const char* key; // a key name
    key_action act;
};

// The default bindings by key name, with the other names of the same keys.
const Binding defaults[] = {
    {"ctrl-b", 10},
    {"ctrl-l", 11},
    {"ctrl-n", 12},
    {"ctrl-k", 13},
    {"f10", 14},
    {"ctrl-a", 20},
    {"ctrl-t", 21},
    {"alt-n", 22},
    {"alt-f", 23},
    {"alt-q", 24},
    {"space", 30},
    {"tab", 31},
    {"ctrl-w", 32},
    {"ctrl-p", 33},
    {"ctrl-o", 34},
    {"f4", 35},
    {"ctrl-d", 36},
    {"f5", 40},
    {"shift-f5", 41},
    {"f3", 50},
    {"alt-f3", 51},
    {"f8", 52},
    {"f7", 53},
    {"ctrl-f3", 60},
    {"ctrl-f4", 61},
    {"ctrl-f5", 62},
    {"ctrl-f6", 63},
    {"ctrl-f7", 64},
    {"ctrl-f8", 65},
    {"ctrl-r", 70},
    {"ctrl-pgdn", 71},
    {"ctrl-backslash", 72},
    {"ctrl-pgup", 73},
    {"alt-c", 74},
    {"f2", 75},
    {"ctrl-numplus", 80},
    {"ctrl-numminus", 81},
    {"insert", 82},
    {"plus", 83},
    {"minus", 84},
    {"f1", 100},
    {"shift-f1", 101},
    {"up", 102},
    {"down", 103},
    {"right", 104},
    {"left", 105},
    {"pgup", 106},
    {"pgdn", 107},
    {"home", 108},
    {"end", 109},
    {"esc", 110},
    {"enter", 111},
    {"ctrl-v", 120},
    // Other names of the same codes.
    {"ctrl-i", 31},
    {"numinsert", 82},
    {"ctrl-m", 111},
    {"numenter", 111},
    {"ctrl-lrbracket", 110},
    {"ctrl-lcbracket", 110},
    {"numplus", 83},
    {"numminus", 84},
    {"ctrl-vertline", 72},
};

int bound_keys() {
    int n = 0;
    for (int a : options.key_table) n += a != -1;
    return n;
}

class KeyDefs : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::use_memory_console(25, 80);
        key_definitions_wait = true;
        set_default_keys();
    }
    void TearDown() override { key_definitions_wait = true; }

    // Applies the ini text; returns what was printed.
    std::string apply(const std::string& ini, int* errors = nullptr) {
        char* text = load_ini_text(ini.data(), ini.size());
        ::testing::internal::CaptureStdout();
        int e = read_key_definitions(text);
        fflush(stdout);
        std::string out = ::testing::internal::GetCapturedStdout();
        DeAllocate(text);
        if (errors) *errors = e;
        return out;
    }
    key_action bound(const char* name) { return options.key_table[key_code_by_name(name)]; }
};

TEST_F(KeyDefs, DefaultBindings) {
    memset(options.key_table, 0x33, sizeof options.key_table);
    set_default_keys();
    EXPECT_EQ(bound_keys(), default_binding_count);
    for (const Binding& b : defaults) {
        SCOPED_TRACE(b.key);
        EXPECT_EQ(bound(b.key), b.act);
    }
}

TEST_F(KeyDefs, UserBindings) {
    std::string sixty_four;
    for (int i = 0; i < max_keys_per_action; ++i) sixty_four += "f7,";
    std::string long_names;
    for (int i = 0; i < max_keys_per_action - 1; ++i) long_names += "ctrl-numasterisk, ";
    // Names, then blanks before the next one, up to the 253rd character of the value (the
    // blank after '=' is its first), so that "f10" spans the old cut at 255.
    std::string padding;
    for (int i = 0; i < 13; ++i) padding += "ctrl-numasterisk, ";
    padding += std::string(252 - padding.size(), ' ');
    struct Case {
        const char* what;
        std::string keys;
        std::vector<Binding> expect;
    };
    const Case cases[] = {
        {"no keys section leaves the defaults",
         "[options]\ndownload = f6\n",
         {{"f5", 40}, {"f6", -1}}},
        {"nothing unbinds", "[keys]\nnothing = f10\n", {{"f10", -1}}},
        {"nothing comes first, a later row binds again",
         "[keys]\nnothing = f10\nexit = alt-x\n",
         {{"f10", -1}, {"alt-x", 14}}},
        {"several keys on one action", "[keys]\ndownload = f5, f6\n", {{"f5", 40}, {"f6", 40}}},
        {"old default keys stay bound", "[keys]\ndownload = f9\n", {{"f5", 40}, {"f9", 40}}},
        {"only the first line of an action counts",
         "[keys]\ndownload = f6\ndownload = f9\n",
         {{"f6", 40}, {"f9", -1}}},
        {"a key named twice ends with the later row",
         "[keys]\nupload = f6\ndownload = f6\n",
         {{"f6", 41}}},
        {"names in any case", "[Keys]\nVIEW-EXT = Alt-F4\n", {{"alt-f4", 51}}},
        {"the text after the 64th name is ignored",
         "[keys]\nmkdir = " + sixty_four + "alt-m\n",
         {{"f7", 53}, {"alt-m", -1}}},
        // 64 long names are far more than 255 characters: the line is read whole.
        {"64 long names", "[keys]\nmkdir = " + long_names + "alt-m\n", {{"alt-m", 53}}},
        // Cut at 255 characters, "f10" would be the name "f1" and "alt-c" would be "alt-".
        {"a name at the 255th character is never cut into another",
         "[keys]\nexit = " + padding + "f10, alt-c\n",
         {{"f1", 100}, {"f10", 14}, {"alt-c", 14}}},
        {"an unknown action is skipped silently", "[keys]\nfrobnicate = f11\n", {{"f11", -1}}},
        {"unnamed actions cannot be named", "[keys]\ncontext_help = f11\n", {{"f11", -1}}},
        {"an action line without '='", "[keys]\ndownload\n", {{"f5", 40}}},
        {"login_named with its underscore", "[keys]\nlogin_named = alt-l\n", {{"alt-l", 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_default_keys();
        int errors = -1;
        EXPECT_EQ(apply(c.keys, &errors), "");
        EXPECT_EQ(errors, 0);
        for (const Binding& b : c.expect) {
            SCOPED_TRACE(b.key);
            EXPECT_EQ(bound(b.key), b.act);
        }
    }
    EXPECT_EQ(platform::queued_keys(), 0u);
}

TEST_F(KeyDefs, WrongNamesAreShownThenOneKeyIsAwaited) {
    platform::push_keys({'x', 'y'});
    int errors = 0;
    std::string out = apply("[keys]\nquote = " + std::string(64, 'q') +
                                "\ndownload = f5, f13, , shift-tab, F6\nupload = f12,\n",
                            &errors);
    EXPECT_EQ(out, "wrong key name: [" + std::string(64, 'q') +
                       "]\n"
                       "wrong key name: [f13]\n"
                       "wrong key name: []\n"
                       "wrong key name: [shift-tab]\n"
                       "wrong key name: []\n"
                       "5 error(s) detected while processing key definitions.\n"
                       "Press any key...\n");
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(platform::queued_keys(), 1u); // exactly one key was taken
    // The good names around the wrong ones still bind.
    EXPECT_EQ(bound("f6"), 40);
    EXPECT_EQ(bound("f12"), 41);
}

TEST_F(KeyDefs, NoWaitWhenNoKeyCanCome) {
    key_definitions_wait = false;
    platform::push_keys({'x'});
    std::string out = apply("[keys]\ndownload = nokey\n");
    EXPECT_EQ(out, "wrong key name: [nokey]\n"
                   "1 error(s) detected while processing key definitions.\n"
                   "Press any key...\n");
    EXPECT_EQ(platform::queued_keys(), 1u);
}

TEST_F(KeyDefs, ControlBytesOfAWrongNameDoNotReachTheTerminal) {
    platform::push_keys({'x'});
    std::string out = apply("[keys]\ndownload = a\x1b[2J\x07z\n");
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "wrong key name: [a?[2J?z]\n");
    // Bytes from 0x80 up are code-page characters: their glyphs, never the raw bytes (C2 9B
    // would be a UTF-8 control sequence introducer).
    platform::push_keys({'x'});
    out = apply("[keys]\ndownload = \xc2\x9b"
                "2J\xe9x\n");
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "wrong key name: [\u252C\u00A2"
                                                 "2J\u0398x]\n");
}

// Every key line the sample zelk.ini offers, with its ';' taken away, converts without a
// wrong key name, and all of them together are the defaults again.
TEST_F(KeyDefs, EveryLineTheSampleOffersConvertsCleanly) {
    std::ifstream in(ZELK_SOURCE_DIR "/zelk.ini");
    ASSERT_TRUE(in);
    std::stringstream whole;
    whole << in.rdbuf();
    std::string sample = whole.str(), text, line;
    std::istringstream lines(sample);
    bool in_keys = false;
    int offered = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("[", 0) == 0) in_keys = line == "[keys]";
        // An offered line: ';' then an action name and '='.
        if (in_keys && line.size() > 1 && line[0] == ';' && line[1] != ' ' &&
            line.find('=') != std::string::npos) {
            line.erase(0, 1);
            ++offered;
        }
        text += line + "\n";
    }
    EXPECT_EQ(offered, action_name_count);
    int errors = -1;
    EXPECT_EQ(apply(text, &errors), "");
    EXPECT_EQ(errors, 0);
    options_record got = options;
    set_default_keys();
    EXPECT_EQ(memcmp(got.key_table, options.key_table, sizeof got.key_table), 0);
}

} // namespace
