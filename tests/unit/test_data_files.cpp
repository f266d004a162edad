// The user's data files at the platform layer: what a replace keeps and leaves behind, the
// permission of a new file, and names taken from the start directory.
#include "platform/data_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support.h"

namespace {

using platform::FileStatus;

// A file that cannot be opened gives an empty string, so a missing file looks like an empty one
// here.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the permission bits with set-id and sticky bits, or -1 when stat fails. A link is followed
// to its target.
int mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Counts files, links and directories alike, without "." and "..", so a temporary file left behind
// raises the number.
size_t entries(const std::string& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                             std::filesystem::directory_iterator()));
}

TEST(DataFiles, ReplaceKeepsThePermissionAndLeavesNoTemporaryFile) {
    unit::TempDir dir;
    const std::string path = dir / "zelk.mrk";
    struct Case {
        int mode; // -1: no file yet
        int want;
    } cases[] = {{-1, 0600}, {0644, 0644}, {0640, 0640}, {0600, 0600}};
    for (const Case& c : cases) {
        // Each case starts without the file; removing one that is not there is no error.
        std::filesystem::remove(path);
        if (c.mode >= 0) {
            std::ofstream(path) << "old\n";
            // The mode is set explicitly because the umask can take bits away when the stream
            // creates the file.
            chmod(path.c_str(), static_cast<mode_t>(c.mode));
        }
        EXPECT_EQ(platform::replace_regular_file(path, "new\n").status, FileStatus::ok);
        EXPECT_EQ(read_file(path), "new\n");
        EXPECT_EQ(mode_of(path), c.want) << c.mode;
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}

TEST(DataFiles, ReplaceRefusesALinkOrAnotherKindOfFile) {
    unit::TempDir dir;
    const std::string target = dir / "target";
    std::ofstream(target) << "target\n";
    const std::string link = dir / "link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(platform::replace_regular_file(link, "x").status, FileStatus::symlink);
    const std::string sub = dir / "sub";
    std::filesystem::create_directory(sub);
    EXPECT_EQ(platform::replace_regular_file(sub, "x").status, FileStatus::not_regular);
    // Had the replace written through the link, the target would now hold "x".
    EXPECT_EQ(read_file(target), "target\n");
    // The three are target, link and sub, so the refusals left no temporary file.
    EXPECT_EQ(entries(dir.path()), 3u);
    // A directory that does not exist: the system's refusal, nothing made.
    platform::FileResult r = platform::replace_regular_file(dir / "none/file", "x");
    EXPECT_EQ(r.status, FileStatus::failed);
    EXPECT_EQ(r.error, ENOENT);
}

TEST(DataFiles, AppendCreatesAPrivateFileAndAddsAtTheEnd) {
    unit::TempDir dir;
    const std::string path = dir / "log";
    EXPECT_EQ(platform::append_regular_file(path, "one\n").status, FileStatus::ok);
    EXPECT_EQ(mode_of(path), 0600);
    EXPECT_EQ(platform::append_regular_file(path, "two\n").status, FileStatus::ok);
    // Both lines in order show that the second append neither cut the file nor wrote over its
    // start.
    EXPECT_EQ(read_file(path), "one\ntwo\n");
}

TEST(DataFiles, ReadTakesTheWholeFileUpToTheLimit) {
    unit::TempDir dir;
    const std::string path = dir / "f";
    const std::string text(200000, 'x'); // more than one read
    std::ofstream(path) << text;
    std::string got;
    // The limit is inclusive: a file of exactly 200000 bytes is taken, while a limit of 199999
    // refuses it.
    EXPECT_EQ(platform::read_regular_file(path, text.size(), &got).status, FileStatus::ok);
    EXPECT_EQ(got, text);
    EXPECT_EQ(platform::read_regular_file(path, text.size() - 1, &got).status,
              FileStatus::too_large);
    // The string still held the whole text from the read before, so a refused read must empty it
    // and not leave old or partial content.
    EXPECT_EQ(got, "");
    EXPECT_EQ(platform::read_regular_file(dir / "none", 10, &got).status, FileStatus::missing);
}

// The noted directory is state of the whole process, so the first check holds only if nothing has
// called note_start_dir earlier in the same run.
TEST(DataFiles, NamesFromTheStartDirectory) {
    // Before the start directory is noted, names stay as they are.
    EXPECT_EQ(platform::path_from_start("zelk.mrk"), "zelk.mrk");
    unit::TempDir dir;
    const std::string start = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    platform::note_start_dir();
    // Back in the old directory before any name is resolved, so the results must come from the
    // noted directory and not from the current one.
    std::filesystem::current_path(start);
    // The temporary directory may be reached through a link, while the noted path has links
    // resolved, so the expected names are built from the resolved form.
    const std::string here = std::filesystem::canonical(dir.path());
    struct Case {
        const char* name;
        std::string want;
    } cases[] = {
        {"zelk.mrk", here + "/zelk.mrk"},
        {"sub/zelk.mrk", here + "/sub/zelk.mrk"},
        {"/etc/zelk.mrk", "/etc/zelk.mrk"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::path_from_start(c.name), c.want) << c.name;
}

} // namespace
