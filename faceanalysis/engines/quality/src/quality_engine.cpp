// The photo quality engine: closed eyes through the face tracker and the blink engine, red eyes
// through the red-eye engine, then the image measures on a bottom-row-first grey copy.
#include <stdlib.h>

#include "grey_buffer.h"
#include "quality/quality_measures.h"
#include "quality/zpqd.h"
#include "quality_steps.h"

namespace quality {
namespace {

const QualityDetectorVersion kVersion = {0, 5, 0, 1, "0.5.0.1", "10/27/2008", "Quillora photo quality engine"};

const QualitySteps kEngineSteps = {FindFaces, CountOpenFaces, redeye::ZRER_AutoDetect_EX, malloc};

// 1 when more faces are found than faces with an open eye; a failing engine gives 0.
uint32_t CloseEyeDetect(const QualitySteps& steps, uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  FaceBox faces[kMostFaces] = {};
  const int32_t count = steps.findFaces(pixels, width, height, pitch, faces);
  if (count <= 0) return 0;
  const int32_t open = steps.countOpenFaces(pixels, width, height, pitch, faces, count);
  return (open >= 0 && count > open) ? kQualityClosedEyes : 0;
}

// 2 when the red-eye engine reports at least one eye; its errors count as none. The engine
// reads this engine's packed 4:2:2 as its own code 13.
uint32_t RedEyeDetect(const QualitySteps& steps, uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  const EngineOffscreen picture{width, height, kEnginePlanar13, pitch, pixels, 0, 0, nullptr, 0, 0, 0};
  redeye::RedEyeInfo eyes[kMostRedEyes] = {};
  HeapArray<uint8_t> work(static_cast<uint8_t*>(steps.allocate(kRedEyeWorkBytes)));
  if (!work) return 0;
  const int32_t found =
      steps.detectRedEyes(&picture, work.get(), kRedEyeWorkBytes, eyes, kMostRedEyes, nullptr, nullptr);
  return found >= 1 ? kQualityRedEyes : 0;
}

}  // namespace

uint32_t GradePicture(const QualitySteps& steps, const EngineOffscreen* picture, QualityResult* result) {
  if (picture == nullptr || result == nullptr) return 2;
  if (picture->format != kQualityPictureFormat) return 3;
  const int32_t width = picture->width;
  const int32_t height = picture->height;
  uint8_t* pixels = picture->pixels;

  uint32_t bits = CloseEyeDetect(steps, pixels, width, height, picture->pitch);
  const uint32_t redEyes = RedEyeDetect(steps, pixels, width, height, picture->pitch);
  bits |= redEyes;
  result->defects = bits;

  const int32_t stride = StrideFor(width);
  const int64_t greyBytes = int64_t{stride} * height;
  HeapArray<uint8_t> grey;
  if (greyBytes > 0) grey.reset(static_cast<uint8_t*>(steps.allocate(static_cast<size_t>(greyBytes))));
  if (!grey) return 4;
  if (YUV422toGray(pixels, width, height, picture->pitch, grey.get(), stride)) {
    bits |= ImageBlurEsti(grey.get(), width, height, stride);
    if (result->skipBacklight == 0 && redEyes == 0) bits |= ImageBLDetect(grey.get(), width, height, stride);
    bits |= ImageExpDetector(grey.get(), width, height, stride);
    bits |= NoiseLevelDetector(grey.get(), width, height, stride);
  }
  result->defects = bits;
  return 0;
}

}  // namespace quality

extern "C" {

int32_t YUV422toGray(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint8_t* grey,
                     int32_t greyStride) {
  if (pixels == nullptr) return 0;
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* src = pixels + static_cast<int64_t>(height - 1 - i) * pitch;
    uint8_t* dst = grey + static_cast<int64_t>(i) * greyStride;
    for (int32_t x = 0; x < width; ++x) dst[x] = src[2 * x];
  }
  return 1;
}

uint32_t ZPQD_ImageQualityDetector(MHandle /*pool*/, const EngineOffscreen* picture, QualityResult* result) {
  return quality::GradePicture(quality::kEngineSteps, picture, result);
}

void ZPQD_GetQualityDetectorVersion(QualityDetectorVersion* out) {
  if (out != nullptr) *out = quality::kVersion;
}

}  // extern "C"
