// A folder that cannot take files is told by the words a person acts on: a read-only disk as
// read-only, also for a folder not made yet on it.
#include "platform/mac/folder_problem.h"

#include "private_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

using namespace platform::mac;
using namespace platform::mac::testing;

TEST(FolderProblem, ReadOnlyDisksAreCalledSoWhetherTheFolderIsMadeOrNot) {
    ScratchFolder scratch;
    ASSERT_EQ(::mkdir((scratch / "disk").c_str(), 0700), 0);
    EXPECT_EQ(FolderWriteProblem(scratch / "disk"), "");
    EXPECT_EQ(FolderWriteProblem(scratch / "disk/not/made/yet"), "");
    if (!PrivateDisksAvailable(scratch / "disk")) GTEST_SKIP() << "no private mounts here";
    // In a child process, whose read-only disk goes with it.
    const auto onReadOnlyDisk = [&] {
        if (!MountPrivateDisk(scratch / "disk", 4096, true)) return 10;
        if (FolderWriteProblem(scratch / "disk") != "is read-only") return 1;
        if (FolderWriteProblem(scratch / "disk/not/made/yet") != "is read-only") return 2;
        return FolderWriteProblem(scratch.path()).empty() ? 0 : 3;
    };
    EXPECT_EXIT(std::_Exit(onReadOnlyDisk()), ::testing::ExitedWithCode(0), "");
}

TEST(FolderProblem, OtherCausesKeepTheSystemsReason) {
    EXPECT_EQ(FolderProblemWords(EROFS), "is read-only");
    EXPECT_EQ(FolderProblemWords(EACCES), "cannot be written (Permission denied)");
    EXPECT_EQ(FolderProblemWords(ENOSPC), "cannot be written (No space left on device)");
}
