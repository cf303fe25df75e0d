// Whole-file writes take every name a folder takes, refuse longer ones before writing, and
// leave the reason of a failure in errno in the words a person's message is chosen from.
#include "platform/mac/atomic_file.h"
#include "platform/mac/leftovers.h"
#include "platform/mac/write_errors.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform::mac;
using namespace platform::mac::testing;
namespace fs = std::filesystem;

namespace {

std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) (void)entry, ++count;
    return count;
}

// Each cause a person can act on keeps its own code: a read-only disk is not a protected
// folder, whose remedy differs.
TEST(WriteErrors, EachErrnoGivesTheReasonAPersonCanActOn) {
    const struct {
        int errnoValue;
        int code;
    } cases[] = {
        {ENOSPC, kWriteDiskFull},
        {EDQUOT, kWriteDiskFull},
        {EFBIG, kWriteDiskFull},
        {ENAMETOOLONG, kWriteNameTooLong},
        {EACCES, kWriteNoPermission},
        {EPERM, kWriteNoPermission},
        {EROFS, kWriteReadOnlyDisk},
        {ENOENT, kWriteFolderMissing},
        {ENOTDIR, kWriteFolderMissing},
        {EIO, kWriteIoError},
        {0, kWriteIoError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
}

TEST(AtomicWrite, EveryNameAFolderTakesIsWrittenLongerOnesAreRefusedUnwritten) {
    ScratchFolder scratch;
    const std::string e = "\xC3\xA9";  // two bytes: a cut must not split it
    const struct {
        std::string name;
        bool written;
    } cases[] = {
        {std::string(200, 'a') + ".jpg", true},
        {std::string(235, 'b') + ".jpg", true},  // the temporary's name would pass 255 bytes
        {std::string(251, 'c') + ".jpg", true},  // 255 bytes, the longest a folder holds
        {std::string(238, 'd') + e + std::string(11, 'd') + ".jpg", true},
        {std::string(252, 'f') + ".jpg", false},
        {std::string(400, 'g') + ".jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string path = scratch / c.name;
        errno = 0;
        EXPECT_EQ(WriteFileAtomically(path, "bytes"), c.written);
        if (c.written) {
            std::string back;
            EXPECT_TRUE(ReadWholeFile(path, back));
            EXPECT_EQ(back, "bytes");
            fs::remove(path);
        } else {
            EXPECT_EQ(WriteErrorFromErrno(errno), kWriteNameTooLong);
        }
        EXPECT_EQ(EntriesIn(scratch.path()), 0u) << "no file and no temporary left";
    }
    // The temporary's name is cut between characters, never inside one.
    EXPECT_EQ(WriteTemporaryStem(std::string(238, 'd') + e + std::string(11, 'd') + ".jpg"),
              std::string(238, 'd'));
}

TEST(AtomicWrite, TemporaryOfALongNameIsSweptLikeAnyOther) {
    ScratchFolder scratch;
    const std::string name = std::string(250, 'p') + ".jpg";
    const std::string stale = scratch / (WriteTemporaryStem(name) + ".quillora-Ab12Cd");
    ASSERT_LE(stale.size() - scratch.path().size() - 1, std::size_t{255});
    std::ofstream(stale) << "killed";
    const utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    ASSERT_EQ(::utime(stale.c_str(), &old), 0);
    ASSERT_TRUE(WriteFileAtomically(scratch / name, "bytes"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(EntriesIn(scratch.path()), 1u);
}

// Writes `bytes` bytes under a 1000-byte file limit, as on a disk that has no more room; what
// the write left: 0 when it failed with the full disk's reason, kept the old file and left no
// temporary behind.
int WriteOnFullDisk(const std::string& folder) {
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string path = folder + "/pano.jpg";
    if (!WriteFileAtomically(path, "old")) return 1;
    const rlimit limit{1000, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (WriteFileAtomically(path, std::string(5000, 'x'))) return 2;
    if (WriteErrorFromErrno(errno) != kWriteDiskFull) return 3;
    std::string back;
    if (!ReadWholeFile(path, back) || back != "old") return 4;
    return EntriesIn(folder) == 1 ? 0 : 5;
}

TEST(AtomicWrite, FullDiskIsToldAndTheOldFileStays) {
    ScratchFolder scratch;
    EXPECT_EXIT(std::_Exit(WriteOnFullDisk(scratch.path())), ::testing::ExitedWithCode(0), "");
}

// Pieces make one file in their order; a maker that gives up, or a piece the disk refuses, keeps
// the old file and leaves no temporary, with the disk's reason in errno.
int WritePiecesOnFullDisk(const std::string& folder) {
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string path = folder + "/pano.bmp";
    const auto pieces = [](std::vector<std::string> parts, bool giveUp) {
        return [parts, giveUp](const WritePiece& write) {
            for (const std::string& part : parts)
                if (!write(part)) return false;
            return !giveUp;
        };
    };
    if (!WriteFileAtomicallyInPieces(path, pieces({"ol", "", "d"}, false))) return 1;
    std::string back;
    if (!ReadWholeFile(path, back) || back != "old") return 2;
    if (WriteFileAtomicallyInPieces(path, pieces({"new"}, true))) return 3;
    const rlimit limit{1000, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (WriteFileAtomicallyInPieces(path,
                                    pieces({std::string(600, 'x'), std::string(600, 'y')}, false)))
        return 4;
    if (WriteErrorFromErrno(errno) != kWriteDiskFull) return 5;
    if (!ReadWholeFile(path, back) || back != "old") return 6;
    return EntriesIn(folder) == 1 ? 0 : 7;
}

TEST(AtomicWrite, PiecesMakeOneFileAndAFailedPieceKeepsTheOldOne) {
    ScratchFolder scratch;
    EXPECT_EXIT(std::_Exit(WritePiecesOnFullDisk(scratch.path())), ::testing::ExitedWithCode(0),
                "");
}

TEST(AtomicWrite, MissingFolderIsToldAsSuch) {
    ScratchFolder scratch;
    EXPECT_FALSE(WriteFileAtomically(scratch / "gone/pano.jpg", "bytes"));
    EXPECT_EQ(WriteErrorFromErrno(errno), kWriteFolderMissing);
}

}  // namespace
