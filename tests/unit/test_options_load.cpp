// Options loading: what each ini text leaves in the options record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/ini.h"
#include "config/keydefs.h"
#include "config/options_load.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"

namespace {

// The block from load_ini_text is freed here, after fill_options has read it. The checks run later
// and look only at the options record, so nothing in them may depend on the ini text.
void fill_from(const std::string& ini) {
    char* text = load_ini_text(ini.data(), ini.size());
    fill_options(text);
    DeAllocate(text);
}

// Looks at the whole field, where a string comparison would stop at the first NUL. Leftovers
// behind the terminator matter because the record is written to the options file byte for byte and
// summed into its checksum.
bool all_zero(const char* field, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (field[i] != 0) return false;
    return true;
}

// check takes no arguments and reads the global options record, so it must run after fill_from and
// before the next load.
struct Case {
    const char* what;
    std::string ini;
    std::function<void()> check;
};

class OptionsLoad : public ::testing::Test {
  protected:
    void SetUp() override { platform::use_memory_console(25, 80); }
};

TEST_F(OptionsLoad, EmptyTextGivesTheDefaults) {
    memset(&options, 0x5A, sizeof options); // leftovers of an earlier load must go
    fill_from("");
    EXPECT_EQ(options.debug, 0);
    EXPECT_EQ(options.transfer_bell, 1);
    EXPECT_EQ(options.login_bell, 1);
    EXPECT_EQ(options.transfer_pause, 1);
    EXPECT_EQ(options.log_transfers, 1);
    EXPECT_EQ(options.save_bookmark_at_logoff, 0);
    EXPECT_EQ(options.auto_switch_to_control, 0);
    EXPECT_EQ(options.default_sort, 0);
    EXPECT_EQ(options.default_dir_mode, 1);
    EXPECT_STREQ(options.ls_flags, "-lLa");
    // The four characters of "-lLa" take indexes 0 to 3; from the terminator at 4 on, no byte of
    // the 0x5A pattern may remain.
    EXPECT_TRUE(all_zero(options.ls_flags + 4, sizeof options.ls_flags - 4));
    EXPECT_EQ(options.use_flags, 1);
    EXPECT_EQ(options.default_port, 21);
    EXPECT_EQ(options.firewalling, 0);
    EXPECT_EQ(options.use_pasv_mode, 0);
    EXPECT_TRUE(all_zero(reinterpret_cast<const char*>(options.reserved), sizeof options.reserved));
    EXPECT_STREQ(options.anonymous_name, "anonymous");
    EXPECT_TRUE(all_zero(options.anonymous_password, sizeof options.anonymous_password));
    EXPECT_TRUE(all_zero(options.proxy_server, sizeof options.proxy_server));
    EXPECT_TRUE(all_zero(options.proxy_login, sizeof options.proxy_login));
    EXPECT_STREQ(options.log_transfers_name, "zelk.fls");
    EXPECT_STREQ(options.bookmarks_file, "zelk.mrk");
    EXPECT_TRUE(all_zero(options.default_download_path, sizeof options.default_download_path));
    EXPECT_STREQ(options.text_viewer, "tedit.exe");
    const unsigned char colours[colour_count] = {0x3E, 0x3E, 0x30, 0x30, 0x0E, 0x0E, 0x02, 0x07,
                                                 0x17, 0x1F, 0x17, 0x30, 0x17, 0x47, 0x7F, 0x30,
                                                 0x17, 0x07, 0x0A, 0x0C, 0x70, 0x30, 0x07, 0x30};
    EXPECT_EQ(memcmp(options.colour_attrs, colours, colour_count), 0);
    // An unbound key holds -1. The sum counts the bound ones, so this pins how many default
    // bindings there are, not which keys have them; LoadsAFile looks at single keys.
    int bound = 0;
    for (int action : options.key_table) bound += action != -1;
    EXPECT_EQ(bound, default_binding_count);
}

TEST_F(OptionsLoad, Values) {
    // Longer than the 31 characters that the anonymous_name field is expected to keep, with one
    // more byte for the terminator.
    const std::string long_name(40, 'n');
    // Of these 300 characters only 255 are expected back. The text_viewer field reaches at least
    // index 299, so the cut comes from the ini reader and not from the field.
    const std::string long_path(300, 'p');
    // The rows share one global record, but a load starts again from the defaults, so a row needs
    // to name only the keys it is about and the rows can stand in any order.
    const Case cases[] = {
        {"log-transfers no leaves the log name all zero",
         "[options]\nlog-transfers = no\nlog-transfers-name = x.log\n",
         [] {
             EXPECT_EQ(options.log_transfers, 0);
             // The name given in the ini is dropped, and so is the default name: with logging off
             // the field stays empty.
             EXPECT_TRUE(all_zero(options.log_transfers_name, sizeof options.log_transfers_name));
         }},
        {"log-transfers yes takes the log name", "[options]\nlog-transfers-name = x.log\n",
         [] { EXPECT_STREQ(options.log_transfers_name, "x.log"); }},
        {"dereference-links off and show-dotted 0",
         "[options]\ndereference-links = off\n"
         "show-dotted = 0\n",
         [] { EXPECT_STREQ(options.ls_flags, "-l"); }},
        {"show-dotted no", "[options]\nshow-dotted = no\n",
         [] { EXPECT_STREQ(options.ls_flags, "-lL"); }},
        {"dereference-links NO", "[options]\ndereference-links = NO\n",
         [] { EXPECT_STREQ(options.ls_flags, "-la"); }},
        {"dereference-links of another word counts as true",
         "[options]\ndereference-links = never\n", [] { EXPECT_STREQ(options.ls_flags, "-lLa"); }},
        {"default-port 0 gives 21", "[network]\ndefault-port = 0\n",
         [] { EXPECT_EQ(options.default_port, 21); }},
        {"default-port beyond 32 bits gives 21", "[network]\ndefault-port = 4294967317\n",
         [] { EXPECT_EQ(options.default_port, 21); }},
        {"default-dir-mode 0 gives 1", "[options]\ndefault-dir-mode = 0\n",
         [] { EXPECT_EQ(options.default_dir_mode, 1); }},
        {"default-sort 3", "[options]\ndefault-sort = 3\n",
         [] { EXPECT_EQ(options.default_sort, 3); }},
        {"colour widths",
         "[colours]\npointer-marked-dir = 1\npointer-marked = 123\n"
         "pointer-dir = 1 E\npointer = zz\n",
         [] {
             // Only a value exactly two characters wide is taken. "1", "123" and "1 E" have the
             // wrong width and leave the default colour, while "zz" has the right width and,
             // holding no hex digit, gives 0x00.
             EXPECT_EQ(options.colour_attrs[clr_pointer_marked_dir], 0x3E);
             EXPECT_EQ(options.colour_attrs[clr_pointer_marked], 0x3E);
             EXPECT_EQ(options.colour_attrs[clr_pointer_dir], 0x30);
             EXPECT_EQ(options.colour_attrs[clr_pointer], 0x00);
         }},
        {"keys and words in any case", "[Options]\nDebug = YES\n[NETWORK]\nUSE-pasv-MODE = On\n",
         [] {
             EXPECT_EQ(options.debug, 1);
             EXPECT_EQ(options.use_pasv_mode, 1);
         }},
        {"an empty value overrides a string default", "[options]\nbookmarks-file =\n",
         [] { EXPECT_TRUE(all_zero(options.bookmarks_file, sizeof options.bookmarks_file)); }},
        {"a port beyond 65535 is the default port", "[network]\ndefault-port = 70000\n",
         [] { EXPECT_EQ(options.default_port, 21); }},
        {"a negative port is the default port", "[network]\ndefault-port = -5\n",
         [] { EXPECT_EQ(options.default_port, 21); }},
        {"the highest port is kept", "[network]\ndefault-port = 65535\n",
         [] { EXPECT_EQ(options.default_port, 65535); }},
        {"a key in the wrong section is not seen", "[network]\ndebug = yes\n",
         [] { EXPECT_EQ(options.debug, 0); }},
        {"over-long name cut at its field", "[network]\nanonymous-name = " + long_name + "\n",
         [long_name] {
             // Forty characters go in and 31 come back; the last byte of the field is kept for the
             // terminator.
             EXPECT_EQ(std::string(options.anonymous_name), long_name.substr(0, 31));
             // The next field is still as it was: nothing was written past the name.
             EXPECT_TRUE(all_zero(options.anonymous_password, sizeof options.anonymous_password));
         }},
        {"over-long path cut by the reader", "[options]\ntext-viewer=" + long_path + "\n",
         [long_path] { EXPECT_EQ(std::string(options.text_viewer), long_path.substr(0, 255)); }},
        {"a 64-character password keeps 63",
         "[network]\nanonymous-password = " + std::string(63, 'w') + "x\n",
         [] { EXPECT_EQ(std::string(options.anonymous_password), std::string(63, 'w')); }},
        {"a value holding ';' and quotes",
         "[network]\nproxy-server = a ; b\n"
         "proxy-login = \"x, y\"\n",
         [] {
             // A semicolon inside a value does not start a comment, and the quotes around a value
             // are removed while the comma and blank between them stay.
             EXPECT_STREQ(options.proxy_server, "a ; b");
             EXPECT_STREQ(options.proxy_login, "x, y");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace line names the row in a failure, which the check could not do by itself. The
        // checks use EXPECT, so a failing row does not stop the ones after it.
        fill_from(c.ini);
        c.check();
    }
}

TEST_F(OptionsLoad, UnloadableIniEndsTheProgram) {
    // The load runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(load_options("/nonexistent/zelk.ini"), ::testing::ExitedWithCode(1), "");
}

TEST_F(OptionsLoad, LoadsAFile) {
    unit::TempDir tmp("zelk-options-load");
    std::string path = tmp / "zelk_test_options.ini";
    // Binary mode writes the "\r\n" line ends as they are given, so the load meets a file with
    // carriage returns.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("[options]\r\ndefault-sort = 4\r\n[keys]\r\ndownload = f6\r\n", f);
    // The text may still be in the stream's buffer; closing the stream puts it in the file before
    // load_options opens it.
    fclose(f);
    load_options(path.c_str());
    EXPECT_EQ(options.default_sort, 4);
    // A binding in the ini adds a key to an action and takes none away, so f5 and f6 both start a
    // download afterwards.
    EXPECT_EQ(options.key_table[320], action::download); // f6
    EXPECT_EQ(options.key_table[319], action::download); // f5 keeps its default
}

} // namespace
