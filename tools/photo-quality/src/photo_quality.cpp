/*
 * Turns a decoded photo into a set of defect bits and the bits into words. Either route starts the
 * same way: the pixels are brought to three bytes each and converted to packed 4:2:2. From there
 * the buffer goes to the whole engine, or as a grey plane to the four image measures. Both routes
 * fill the same Grade, so callers need not know which one ran.
 */
#include "photo_quality.h"

#include <vector>

#include "facepicture/full_range_yuyv.h"
#include "quality/quality_measures.h"
#include "quality/zpqd.h"

namespace photoquality {

namespace {

// A grey value at index i is written to bytes 3i to 3i+2. Any depth other than 8 is copied
// unchanged and taken as three bytes per pixel.
std::vector<uint8_t> BgrOf(const qim::codecs::DecodedImage& photo) {
  if (photo.bitsPerPixel != 8) return {photo.pixels.begin(), photo.pixels.end()};
  std::vector<uint8_t> bgr(photo.pixels.size() * 3);
  for (size_t i = 0; i < photo.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = photo.pixels[i];
  return bgr;
}

uint32_t MeasureOnly(const std::vector<uint8_t>& yuyv, int32_t width, int32_t height, int32_t pitch) {
  // Rounds the row length up to a multiple of 4: width 5 gives 8, width 8 stays 8.
  const int32_t stride = (width + 3) & ~3;
  std::vector<uint8_t> grey(size_t(stride) * size_t(height));
  YUV422toGray(yuyv.data(), width, height, pitch, grey.data(), stride);
  // Each measure returns its own bits, so OR joins them into one set.
  return ImageBlurEsti(grey.data(), width, height, stride) | ImageBLDetect(grey.data(), width, height, stride) |
         ImageExpDetector(grey.data(), width, height, stride) | NoiseLevelDetector(grey.data(), width, height, stride);
}

}  // namespace

Grade GradePhoto(const qim::codecs::DecodedImage& photo, bool measuresOnly) {
  const std::vector<uint8_t> bgr = BgrOf(photo);
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv =
      facepicture::BgrToFullRangeYuyv(bgr.data(), photo.width, photo.height, int64_t{photo.width} * 3, pitch);
  Grade grade;
  if (measuresOnly) {
    // The status keeps its default 0 on this route, as the measures report no error code.
    grade.bits = MeasureOnly(yuyv, photo.width, photo.height, pitch);
    return grade;
  }
  // Holds a bare pointer into yuyv, which must stay alive and unresized until the detector
  // returns.
  const EngineOffscreen picture{
      photo.width, photo.height, kQualityPictureFormat, pitch, yuyv.data(), 0, 0, nullptr, 0, 0, 0};
  QualityResult result{0, 0};
  grade.status = ZPQD_ImageQualityDetector(nullptr, &picture, &result);
  grade.bits = result.defects;
  return grade;
}

std::string DefectNames(uint32_t bits) {
  // The index in the table is the bit number: bits = 10, that is 2 + 8, gives "red-eyes blurred".
  // Bits from 8 up are ignored.
  static const char* const kNames[8] = {"closed-eyes", "red-eyes",      "slightly-blurred", "blurred",
                                        "backlit",     "under-exposed", "over-exposed",     "noisy"};
  std::string names;
  for (int32_t i = 0; i < 8; ++i) {
    if (!(bits & (1u << i))) continue;
    if (!names.empty()) names += ' ';
    names += kNames[i];
  }
  return names.empty() ? "ok" : names;
}

}  // namespace photoquality
