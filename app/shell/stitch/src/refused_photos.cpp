/*
 * Builds the warning texts that name the photos a size check turned down, with their sizes. Both
 * refusal functions hand NameList a test that picks the offenders, and give an empty text when
 * there are no paths or no sizes. The sizes must hold one entry per path, as they are read by the
 * path's index.
 */
#include "app/shell/stitch/refused_photos.h"

#include <cstdlib>
#include <functional>

#include "app/shell/framework/string_res.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kMsgOtherSize = 310, kMsgTooSmallPhotos = 311;
constexpr int64_t kLeastPixels = 40000;

std::u16string Number(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string SizeText(const POINT& size) {
  return Number(size.x) + u" x " + Number(size.y);
}

// "a.jpg (W x H), b.jpg (W x H)" of the photos `named` picks, or of all when it picks none.
std::u16string NameList(const std::vector<std::string>& paths, const POINT* sizes,
                        const std::function<bool(const POINT&)>& named) {
  std::u16string list;
  // The second round names every photo when the test picked none: widths of 3700, 4000, 4000 and
  // 4300 spread too far, yet each is within a tenth of 4000.
  for (const bool everyPhoto : {false, true}) {
    for (size_t i = 0; i < paths.size(); ++i) {
      if (!everyPhoto && !named(sizes[i])) continue;
      if (!list.empty()) list += u", ";
      list += PhotoName(paths[i]) + u" (" + SizeText(sizes[i]) + u")";
    }
    if (!list.empty()) break;
  }
  return list;
}

}  // namespace

std::u16string PhotoName(const std::string& path) {
  std::u16string name;
  qim::pc::Utf8ToUtf16(path.substr(path.find_last_of('/') + 1), name);
  return name;
}

std::u16string OtherSizeRefusal(const std::vector<std::string>& paths, const POINT* sizes) {
  if (paths.empty() || !sizes) return {};
  size_t common = 0, commonCount = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    size_t count = 0;
    for (size_t j = 0; j < paths.size(); ++j) count += sizes[j] == sizes[i] ? 1 : 0;
    // A tie keeps the earliest size, as only a larger count replaces it.
    if (count > commonCount) common = i, commonCount = count;
  }
  const POINT shared = sizes[common];
  const auto off = [shared](const POINT& size) {
    // Kept in whole numbers: with 4000 shared, 4400 gives 4000 > 4000 and passes, 4401 is off.
    return std::abs(size.x - shared.x) * 10 > shared.x || std::abs(size.y - shared.y) * 10 > shared.y;
  };
  return ResStringFilled(kMsgOtherSize, {SizeText(shared), NameList(paths, sizes, off)});
}

std::u16string TooSmallRefusal(const std::vector<std::string>& paths, const POINT* sizes) {
  if (paths.empty() || !sizes) return {};
  const auto small = [](const POINT& size) { return int64_t(size.x) * size.y < kLeastPixels; };
  return ResStringFilled(kMsgTooSmallPhotos, {NameList(paths, sizes, small)});
}
