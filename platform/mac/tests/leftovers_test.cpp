// Leftovers of killed runs: temporary folders whose process is gone, and temporary siblings of
// an atomic write, are removed; anything that may still be in use, or is not ours, stays.
#include "platform/mac/leftovers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/mac/atomic_file.h"

namespace platform::mac {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own under the system's temporary folder and deletes it with
// everything in it afterwards.
class Leftovers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "leftovers-XXXXXX").string();
        // mkdtemp overwrites the six X in the string itself, so it needs a writable buffer, and
        // pattern holds the real folder name afterwards.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        base_ = pattern;
    }
    void TearDown() override { fs::remove_all(base_); }

    // The id of a process that has ended.
    static pid_t EndedProcess() {
        // _exit ends the child without running exit handlers or flushing buffers that it copied
        // from the test program.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has been waited for by now. Before that it would remain as a zombie, and its
        // id would still count as that of an existing process.
        return child;
    }
    // The file inside makes the folder non-empty, so a plain rmdir could not remove it.
    fs::path Folder(const std::string& name) {
        fs::create_directory(base_ / name);
        std::ofstream(base_ / name / "0.bmp") << "pixels";
        return base_ / name;
    }

    fs::path base_;
};

TEST_F(Leftovers, FoldersOfEndedProcessesGoOthersStay) {
    const std::string ended = std::to_string(EndedProcess());
    // The parent is sure to be another process than ours, and it normally lives as long as the
    // test runs.
    const std::string running = std::to_string(::getppid());
    const fs::path orphan = Folder("QUV_Tmp." + ended + ".a1B2c3");
    const fs::path ours = Folder("QUV_Tmp." + std::to_string(::getpid()) + ".zzzzzz");
    const fs::path live = Folder("QUV_Tmp." + running + ".q9q9q9");
    const fs::path foreignName = Folder("QUV_Tmp.photos");
    const fs::path otherPrefix = Folder("Other." + ended + ".a1B2c3");
    // The name ends in eight characters where a temporary folder has six, so it stays although its
    // process has ended.
    const fs::path badSuffix = Folder("QUV_Tmp." + ended + ".toolong7");
    fs::create_directory_symlink(orphan, base_ / ("QUV_Tmp." + ended + ".link00"));

    // Only orphan counts. The link also carries an ended id and six characters, yet it is not
    // counted as a folder removed.
    EXPECT_EQ(RemoveOrphanedTemporaryFolders(base_.string(), "QUV_Tmp."), 1);
    EXPECT_FALSE(fs::exists(orphan));
    for (const fs::path& kept : {ours, live, foreignName, otherPrefix, badSuffix})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(Leftovers, PatternCarriesThisProcess) {
    const std::string pattern = TemporaryFolderPattern("/tmp", "quillora-");
    // The process id in the name is what later tells whether the owner still runs; mkdtemp fills
    // in the six X.
    EXPECT_EQ(pattern, "/tmp/quillora-" + std::to_string(::getpid()) + ".XXXXXX");
}

// A file of `name` in the test folder last changed `age` seconds ago.
fs::path Aged(const fs::path& folder, const std::string& name, std::time_t age) {
    const fs::path path = folder / name;
    // The temporary stream closes at the end of this statement. The time must be set after that,
    // since a later write would move it back to now.
    std::ofstream(path) << "bytes";
    const utimbuf times{std::time(nullptr) - age, std::time(nullptr) - age};
    ::utime(path.c_str(), &times);
    return path;
}

TEST_F(Leftovers, StaleWriteSiblingsGoOnTheNextWrite) {
    const fs::path target = base_ / "com.zovanta.quv5.plist";
    // Target name, mark and six characters, an hour old: a leftover that the write below has to
    // clear away.
    const fs::path stale = Aged(base_, "com.zovanta.quv5.plist.quillora-Ab12Cd", 3600);
    const fs::path fresh =
        Aged(base_, "com.zovanta.quv5.plist.quillora-Zz99Yy", 0);  // may be another writer at work
    const fs::path unrelated = Aged(base_, "com.zovanta.quv5.plist.backup", 3600);
    ASSERT_TRUE(WriteFileAtomically(target.string(), "<plist/>"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(unrelated));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(target.string(), text));
    EXPECT_EQ(text, "<plist/>");
}

TEST_F(Leftovers, WriteTemporariesOlderThanTheProgramGoFromAFolder) {
    // With a start 60 seconds ago, files aged 3600 and 120 seconds are older than the program and
    // go, while one aged 0 is newer and stays.
    const std::time_t started = std::time(nullptr) - 60;
    const fs::path killed = Aged(base_, "Pano.JPG.quillora-a1B2c3", 3600);
    const fs::path killedOther = Aged(base_, "Village.TIF.quillora-Q9w8E7", 120);
    // "toolong" has seven characters instead of six, and ".quillora-a1B2c3" has no file name
    // before the mark, so neither is taken for a leftover in spite of its age.
    const std::vector<fs::path> kept = {
        Aged(base_, "Pano.JPG.quillora-n0W000", 0),  // written by this run, or another at work
        Aged(base_, "Pano.JPG.backup", 3600),        // six letters, but not our mark
        Aged(base_, "Pano.JPG.quillora-toolong", 3600), Aged(base_, ".quillora-a1B2c3", 3600),
        Aged(base_, "Pano.JPG", 3600)};
    // A folder and a link whose names fit the pattern must both stay. The link points to a file an
    // hour old, so a check that followed it would take the link for a leftover.
    fs::create_directory(base_ / "Album.quillora-f0lder");
    const fs::path outside = Aged(base_ / "Album.quillora-f0lder", "Photo.JPG", 3600);
    fs::create_symlink(outside, base_ / "Link.JPG.quillora-l1nk00");

    EXPECT_EQ(RemoveWriteTemporaries(base_.string(), started), 2);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killedOther));
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(base_ / "Link.JPG.quillora-l1nk00"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_directory(base_ / "Album.quillora-f0lder"));
}

TEST_F(Leftovers, ProgramStartTimeIsWhenThisProcessBegan) {
    const std::time_t started = ProgramStartTime();
    // Equal is allowed, because both times are in whole seconds.
    EXPECT_LE(started, std::time(nullptr));
    // A test program runs for minutes at most.
    EXPECT_GT(started, std::time(nullptr) - 3600);
}

}  // namespace
}  // namespace platform::mac
