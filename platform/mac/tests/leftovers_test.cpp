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

#include "platform/mac/atomic_file.h"

namespace platform::mac {
namespace {

namespace fs = std::filesystem;

class Leftovers : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "leftovers-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    base_ = pattern;
  }
  void TearDown() override { fs::remove_all(base_); }

  // The id of a process that has ended.
  static pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
  }
  fs::path Folder(const std::string& name) {
    fs::create_directory(base_ / name);
    std::ofstream(base_ / name / "0.bmp") << "pixels";
    return base_ / name;
  }

  fs::path base_;
};

TEST_F(Leftovers, FoldersOfEndedProcessesGoOthersStay) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(::getppid());
  const fs::path orphan = Folder("QUV_Tmp." + ended + ".a1B2c3");
  const fs::path ours = Folder("QUV_Tmp." + std::to_string(::getpid()) + ".zzzzzz");
  const fs::path live = Folder("QUV_Tmp." + running + ".q9q9q9");
  const fs::path foreignName = Folder("QUV_Tmp.photos");
  const fs::path otherPrefix = Folder("Other." + ended + ".a1B2c3");
  const fs::path badSuffix = Folder("QUV_Tmp." + ended + ".toolong7");
  fs::create_directory_symlink(orphan, base_ / ("QUV_Tmp." + ended + ".link00"));

  EXPECT_EQ(RemoveOrphanedTemporaryFolders(base_.string(), "QUV_Tmp."), 1);
  EXPECT_FALSE(fs::exists(orphan));
  for (const fs::path& kept : {ours, live, foreignName, otherPrefix, badSuffix}) EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(Leftovers, PatternCarriesThisProcess) {
  const std::string pattern = TemporaryFolderPattern("/tmp", "quillora-");
  EXPECT_EQ(pattern, "/tmp/quillora-" + std::to_string(::getpid()) + ".XXXXXX");
}

TEST_F(Leftovers, StaleWriteSiblingsGoOnTheNextWrite) {
  const fs::path target = base_ / "com.zovanta.quv5.plist";
  const auto sibling = [&](const std::string& suffix, std::time_t age) {
    const fs::path path = base_ / ("com.zovanta.quv5.plist." + suffix);
    std::ofstream(path) << "<plist>";
    const utimbuf times{std::time(nullptr) - age, std::time(nullptr) - age};
    ::utime(path.c_str(), &times);
    return path;
  };
  const fs::path stale = sibling("Ab12Cd", 3600);
  const fs::path fresh = sibling("Zz99Yy", 0);  // may be another writer at work
  const fs::path unrelated = sibling("bak", 3600);
  ASSERT_TRUE(WriteFileAtomically(target.string(), "<plist/>"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(unrelated));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(target.string(), text));
  EXPECT_EQ(text, "<plist/>");
}

}  // namespace
}  // namespace platform::mac
