#include "app/shell/framework/write_failure.h"

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "platform/mac/write_errors.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kStringDiskFull = 1320;
constexpr int32_t kStringNoPermission = 1321;
constexpr int32_t kStringNameTooLong = 1322;
constexpr int32_t kStringFolderMissing = 1323;
constexpr int32_t kStringDiskError = 1324;

int32_t ReasonString(int errorCode) {
  switch (errorCode) {
    case platform::mac::kWriteDiskFull:
      return kStringDiskFull;
    case platform::mac::kWriteNoPermission:
      return kStringNoPermission;
    case platform::mac::kWriteNameTooLong:
      return kStringNameTooLong;
    case platform::mac::kWriteFolderMissing:
      return kStringFolderMissing;
    default:
      return kStringDiskError;
  }
}

}  // namespace

std::u16string WriteFailureText(int32_t headId, std::string_view path, int errorCode) {
  std::u16string text = ResString(headId);
  const std::u16string name = qim::pc::ToUtf16(path);
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
  return text + u"\n\n" + ResString(ReasonString(errorCode));
}

void ShowWriteFailure(int32_t headId, std::string_view path, int errorCode) {
  const std::u16string text = WriteFailureText(headId, path, errorCode);
  // The larger box: a whole path and a reason need more lines than the small one has.
  QMessageBox(text.c_str(), kMbIconWarning, true);
}
