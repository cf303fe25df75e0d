/*
 * Turns a failed file write into a message: a heading that can name the file, a blank line, and
 * the reason. Both texts come from the string table, the reason being picked by error code; a
 * format that cannot be written gets a text of its own, filled with the format's name.
 * ShowWriteFailure puts the result in a warning box.
 */
#include "app/shell/framework/write_failure.h"

#include <cctype>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "platform/mac/write_errors.h"
#include "qim/codecs/error_codes.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kStringDiskFull = 1320;
constexpr int32_t kStringNoPermission = 1321;
constexpr int32_t kStringNameTooLong = 1322;
constexpr int32_t kStringFolderMissing = 1323;
constexpr int32_t kStringDiskError = 1324;
constexpr int32_t kStringReadOnlyDisk = 1328;
constexpr int32_t kStringFormatNotWritten = 1345;

int32_t ReasonString(int errorCode) {
  // Codes not listed here share the general disk error text.
  switch (errorCode) {
    case platform::mac::kWriteDiskFull:
      return kStringDiskFull;
    case platform::mac::kWriteNoPermission:
      return kStringNoPermission;
    case platform::mac::kWriteReadOnlyDisk:
      return kStringReadOnlyDisk;
    case platform::mac::kWriteNameTooLong:
      return kStringNameTooLong;
    case platform::mac::kWriteFolderMissing:
      return kStringFolderMissing;
    default:
      return kStringDiskError;
  }
}

// "GIF" for ".../pano.gif"; empty when the file name has no extension.
std::u16string FormatName(std::string_view path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Cutting the folders off
  // first keeps the dot in "/a.b/pano" from being taken for the start of an extension.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  std::u16string format;
  if (dot == std::string_view::npos) return format;
  for (const char c : name.substr(dot + 1)) format.push_back(char16_t(std::toupper(static_cast<unsigned char>(c))));
  return format;
}

void FillIn(std::u16string& text, const std::u16string& value) {
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, value);
}

}  // namespace

std::u16string WriteFailureText(int32_t headId, std::string_view path, int errorCode) {
  std::u16string text = ResString(headId);
  FillIn(text, qim::pc::ToUtf16(path));
  std::u16string reason;
  if (const std::u16string format = FormatName(path);
      errorCode == qim::codecs::kErrFormatNotWritable && !format.empty()) {
    reason = ResString(kStringFormatNotWritten);
    // The reason is filled before the two texts are joined, so a "%s" in the path cannot receive
    // the format name.
    FillIn(reason, format);
  } else {
    reason = ResString(ReasonString(errorCode));
  }
  return text + u"\n\n" + reason;
}

void ShowWriteFailure(int32_t headId, std::string_view path, int errorCode) {
  const std::u16string text = WriteFailureText(headId, path, errorCode);
  // The larger box: a whole path and a reason need more lines than the small one has.
  QMessageBox(text.c_str(), kMbIconWarning, true);
}
