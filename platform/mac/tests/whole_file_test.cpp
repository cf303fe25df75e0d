// Whole-file reads take regular files of a bounded size only: a FIFO, a device behind a
// symbolic link or an oversized file is refused at once instead of blocking or filling memory.
#include "platform/mac/atomic_file.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

using namespace platform::mac;
using namespace platform::mac::testing;

namespace {

TEST(WholeFile, OnlyRegularFilesWithinTheBoundAreRead) {
    ScratchFolder scratch;
    const std::string fifo = scratch / "fifo", device = scratch / "zero", small = scratch / "small";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    std::ofstream(small) << "0123456789";
    const struct {
        std::string path;
        std::size_t bound;
        int error;  // 0: read
    } cases[] = {
        {fifo, kMaxWholeFileBytes, EINVAL},
        {device, kMaxWholeFileBytes, EINVAL},
        {small, 9, EFBIG},
        {small, 10, 0},
    };
    for (const auto& c : cases) {
        std::string bytes = "kept";
        errno = 0;
        EXPECT_EQ(ReadWholeFile(c.path, bytes, c.bound), c.error == 0) << c.path;
        if (c.error) {
            EXPECT_EQ(errno, c.error) << c.path;
            EXPECT_EQ(bytes, "kept") << c.path;
        } else {
            EXPECT_EQ(bytes, "0123456789");
        }
    }
}

}  // namespace
