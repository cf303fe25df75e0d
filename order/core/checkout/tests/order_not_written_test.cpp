// The words of an order that could not be written down: the file, then a reason a person can
// act on, from the bundle's strings.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "order/checkout/order_not_written.h"
#include "order/common/aui_loading.h"
#include "order/common/string_loader.h"

namespace OrderProducts {
namespace {

std::u16string Text(uint32_t id) {
  char16_t path[1100] = {};
  GetAuiPath(u"opres", path, nullptr, 1100);
  CQimAuiLoader loader;
  return static_cast<const char16_t*>(loader.LoadString(path, id));
}

TEST(OrderNotWritten, NamesTheFileAndTheDisksReason) {
  struct Case {
    int error;
    uint32_t reason;
  };
  const Case cases[] = {
      {ENOSPC, kTextReasonDiskFull},     {EFBIG, kTextReasonDiskFull},        {EROFS, kTextReasonReadOnlyDisk},
      {EACCES, kTextReasonNoPermission}, {ENOTDIR, kTextReasonFolderMissing}, {EISDIR, kTextReasonDiskError},
  };
  const std::u16string file = u"/home/ann/.config/Quillora/history/orderstats.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::u16string text = OrderNotWrittenText(file, c.error);
    const std::u16string reason = Text(c.reason);
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(text.find(u"\"" + file + u"\""), std::u16string::npos);
    EXPECT_EQ(text.substr(text.size() - reason.size()), reason);
  }
}

}  // namespace
}  // namespace OrderProducts
