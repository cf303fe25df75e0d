/*
 * Builds the message for an order that could not be written to disk: a sentence from the string
 * resource with the path filled in, a blank line, and a reason chosen from the errno value.
 */
#include "order/checkout/order_not_written.h"

#include "order/common/aui_loading.h"
#include "order/common/string_loader.h"
#include "platform/mac/write_errors.h"

namespace OrderProducts {

namespace {

constexpr std::size_t kStringsPathCapacity = 1100;

// Several errno values share a reason; those without a text of their own fall to the general disk
// error.
uint32_t ReasonText(int errnoValue) {
  switch (platform::mac::WriteErrorFromErrno(errnoValue)) {
    case platform::mac::kWriteDiskFull:
      return kTextReasonDiskFull;
    case platform::mac::kWriteNoPermission:
      return kTextReasonNoPermission;
    case platform::mac::kWriteReadOnlyDisk:
      return kTextReasonReadOnlyDisk;
    case platform::mac::kWriteNameTooLong:
      return kTextReasonNameTooLong;
    case platform::mac::kWriteFolderMissing:
      return kTextReasonFolderMissing;
    default:
      return kTextReasonDiskError;
  }
}

}  // namespace

std::u16string OrderNotWrittenText(const std::u16string& path, int errnoValue) {
  char16_t strings[kStringsPathCapacity] = {};
  GetAuiPath(u"opres", strings, nullptr, kStringsPathCapacity);
  CQimAuiLoader loader;
  std::u16string text = static_cast<const char16_t*>(loader.LoadString(strings, kTextOrderNotWritten));
  // Replaces the first placeholder only. A translation without one is used as it stands, so the
  // path is then missing but the reason still follows.
  if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, path);
  return text + u"\n\n" + static_cast<const char16_t*>(loader.LoadString(strings, ReasonText(errnoValue)));
}

}  // namespace OrderProducts
