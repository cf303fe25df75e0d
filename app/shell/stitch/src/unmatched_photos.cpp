/*
 * Builds one question from two string resources and the file pairs the stitcher reports, and turns
 * the Yes or No into the answer; with no pairs it shows nothing.
 */
#include "app/shell/stitch/unmatched_photos.h"

#include <string>
#include <utility>
#include <vector>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/stitch/refused_photos.h"
#include "app/shell/stitch/stitch.h"

namespace {

constexpr int32_t kMsgNoCommonDetail = 302, kStrAnd = 303;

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
    names += PhotoName(first) + u" " + word + u" " + PhotoName(second);
  }
  std::u16string text = message;
  // Filled in by hand, not by a format call, so a percent sign in a file name stays plain text.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, names);
  return QMessageBox(text.c_str(), kMbYesNo | kMbIconWarning) == kIdYes;
}
