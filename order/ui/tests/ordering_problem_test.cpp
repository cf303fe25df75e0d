// What the program's "ordering not available" box takes from the library: a home whose order
// data folder is on a read-only disk is named as such, one that takes files not at all.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ordrel/order_exports.h"
#include "private_disk.h"
#include "qim/pc/utf.h"
#include "test_support.h"

namespace {

using platform::mac::testing::ScopedEnv;
using platform::mac::testing::ScratchFolder;

TEST(OrderingProblem, OnlyAReadOnlyHomesOrderDataFolderIsNamed) {
  ScratchFolder scratch;
  ASSERT_EQ(::mkdir((scratch / "config").c_str(), 0700), 0);
  ScopedEnv config("XDG_CONFIG_HOME", scratch / "config");
  char16_t text[512] = {u'x'};
  EXPECT_EQ(OrderingProblem(text, 512), 0);
  EXPECT_EQ(std::u16string(text), u"");
  if (!platform::mac::testing::PrivateDisksAvailable(scratch / "config")) GTEST_SKIP() << "no private mounts here";
  // In a child process, whose read-only disk goes with it.
  const auto onReadOnlyHome = [&] {
    if (!platform::mac::testing::MountPrivateDisk(scratch / "config", 4096, true)) return 10;
    const std::string wanted = "the order data folder " + (scratch / "config/com.zovanta.Ovelt") + " is read-only";
    char16_t said[512] = {};
    if (OrderingProblem(said, 512) != static_cast<int32_t>(wanted.size())) return 1;
    if (qim::pc::ToUtf8(said) != wanted) return 2;
    // A text longer than the box's room is cut and still ends.
    char16_t cut[8] = {};
    return OrderingProblem(cut, 8) == 7 && std::u16string(cut) == u"the ord" ? 0 : 3;
  };
  EXPECT_EXIT(std::_Exit(onReadOnlyHome()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
