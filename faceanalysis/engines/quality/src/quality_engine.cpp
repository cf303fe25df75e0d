// The photo quality engine: closed eyes through the face tracker and the blink engine, red eyes
// through the red-eye engine, then the image measures on a bottom-row-first grey copy.
#include <stdlib.h>

#include "blink/zsbd.h"
#include "face_steps.h"
#include "grey_buffer.h"
#include "quality/quality_measures.h"
#include "quality/zpqd.h"
#include "redeye/redeye_engine.h"

namespace {

constexpr uint32_t kBlinkPoolBytes = 614400;
constexpr uint32_t kRedEyeWorkBytes = 307200;
constexpr int32_t kMostRedEyes = 10;
constexpr int32_t kUpright = 1;

const QualityDetectorVersion kVersion = {0, 5, 0, 1, "0.5.0.1", "10/27/2008",
                                         "Quillora photo quality engine"};

// How many of the faces show an open eye; -1 when the blink engine cannot run.
int32_t CountOpenFaces(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                       const quality::FaceBox* boxes, int32_t count) {
  void* memory = malloc(kBlinkPoolBytes);
  if (memory == nullptr) return -1;
  MHandle pool = MMemMgrCreate(memory, kBlinkPoolBytes);
  if (pool == nullptr) {
    free(memory);
    return -1;
  }
  int32_t open = -1;
  ZsbdEngine* engine = nullptr;
  if (ZSBD_InitBlinkEngine(pool, &engine) == 0) {
    FaceRect16 rects[quality::kMostFaces] = {};
    int32_t orientations[10] = {};
    for (int32_t i = 0; i < count; ++i) {
      rects[i] = FaceRect16{boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom};
      orientations[i] = kUpright;
    }
    const EngineOffscreen picture{width, height, kEngineYuyv, pitch, pixels, 0, 0, nullptr, 0, 0, 0};
    const FaceList faces{rects, orientations, count};
    ZsbdResult result{};
    if (ZSBD_BlinkDetect(pool, engine, &picture, &faces, &result, nullptr, nullptr) == 0) open = result.openCount;
    ZSBD_UninitBlinkEngine(pool, &engine);
  }
  MMemMgrDestroy(pool);
  free(memory);
  return open;
}

// 1 when more faces are found than faces with an open eye; a failing engine gives 0.
uint32_t CloseEyeDetect(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  quality::FaceBox faces[quality::kMostFaces] = {};
  const int32_t count = quality::FindFaces(pixels, width, height, pitch, faces);
  if (count <= 0) return 0;
  const int32_t open = CountOpenFaces(pixels, width, height, pitch, faces, count);
  return (open >= 0 && count > open) ? kQualityClosedEyes : 0;
}

// 2 when the red-eye engine reports at least one eye; its errors count as none.
uint32_t RedEyeDetect(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  const EngineOffscreen picture{width, height, kEnginePlanar13, pitch, pixels, 0, 0, nullptr, 0, 0, 0};
  redeye::RedEyeInfo eyes[kMostRedEyes] = {};
  void* work = malloc(kRedEyeWorkBytes);
  if (work == nullptr) return 0;
  const int32_t found = redeye::ZRER_AutoDetect_EX(&picture, work, kRedEyeWorkBytes, eyes, kMostRedEyes, nullptr,
                                                   nullptr);
  free(work);
  return found >= 1 ? kQualityRedEyes : 0;
}

}  // namespace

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
  if (picture == nullptr || result == nullptr) return 2;
  if (picture->format != kQualityPictureFormat) return 3;
  const int32_t width = picture->width;
  const int32_t height = picture->height;
  uint8_t* pixels = picture->pixels;

  uint32_t bits = CloseEyeDetect(pixels, width, height, picture->pitch);
  const uint32_t redEyes = RedEyeDetect(pixels, width, height, picture->pitch);
  bits |= redEyes;
  result->defects = bits;

  const int32_t stride = quality::StrideFor(width);
  quality::HeapArray<uint8_t> grey = quality::AllocateArray<uint8_t>(int64_t{stride} * height);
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

void ZPQD_GetQualityDetectorVersion(QualityDetectorVersion* out) {
  if (out != nullptr) *out = kVersion;
}

}  // extern "C"
