/*
 * Lists the stitch's unmatched photo pairs by file name in a yes/no warning and returns true only
 * if the user answers Yes; without such pairs it returns false and shows nothing.
 */
#include "app/stitchui/stitch/unmatched_photos.h"

#include <string>
#include <utility>
#include <vector>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/stitchui/stitch/stitch.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kMsgNoCommonDetail = 302, kStrAnd = 303;

std::u16string FileName(const std::string& path) {
  std::u16string name;
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  qim::pc::Utf8ToUtf16(path.substr(path.find_last_of('/') + 1), name);
  return name;
}

}  // namespace

bool GoBackForUnmatchedPhotos(const CStitch& stitch) {
  const std::vector<std::pair<std::string, std::string>> pairs = stitch.GetUnmatchedPairs();
  if (pairs.empty()) return false;
  char16_t word[64] = {}, message[1024] = {};
  ResLoadString(kStrAnd, word, 64);
  ResLoadString(kMsgNoCommonDetail, message, 1024);
  std::u16string names;
  for (const auto& [first, second] : pairs) {
    if (!names.empty()) names += u"; ";
    names += FileName(first) + u" " + word + u" " + FileName(second);
  }
  std::u16string text = message;
  // A message without the placeholder is shown unchanged.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, names);
  return QMessageBox(text.c_str(), kMbYesNo | kMbIconWarning) == kIdYes;
}
