/*
 * Finds faces in one picture by giving the tracker a heap block wrapped as its memory pool,
 * starting an engine on it, detecting once and copying the rectangles out. The count stays -1
 * unless both starting and detecting return 0, which keeps a failure apart from a picture without
 * faces. Release runs in reverse order, engine, pool, then block, because each lives in the next.
 */
#include "face_steps.h"

#include <stdlib.h>

#include "tracking/zmfpaf.h"

namespace quality {
namespace {

// The face cascade alone takes more than 2 MiB of the pool; below 8 MiB the tracker finds no
// faces on a 512 x 512 photo.
constexpr uint32_t kTrackerPoolBytes = 8u << 20;
constexpr int32_t kYuyv = 4;
constexpr int32_t kAllOrientations = 2;
constexpr int32_t kTrackerScale = 10;

}  // namespace

int32_t FindFaces(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, FaceBox* faces) {
  if (pixels == nullptr || width < 1 || height < 1) return -1;
  void* memory = malloc(kTrackerPoolBytes);
  if (memory == nullptr) return -1;
  MHandle pool = MMemMgrCreate(memory, kTrackerPoolBytes);
  if (pool == nullptr) {
    free(memory);
    return -1;
  }
  const ZmfpafImageInfo info{width, height, kYuyv, pitch};
  FaceTrackResult result{};
  ZmfpafHandle* engine = nullptr;
  int32_t count = -1;
  if (ZMFPAF_InitialFaceEngine(pool, &info, &result, &engine, kAllOrientations, kTrackerScale, kMostFaces) == 0) {
    if (ZMFPAF_FaceFeatureDetect(pool, engine, pixels, &result, 0, nullptr, nullptr) == 0) {
      // Capped because the caller's array is only required to hold kMostFaces boxes.
      count = result.count < kMostFaces ? result.count : kMostFaces;
      for (int32_t i = 0; i < count; ++i) {
        const FaceRect16& r = result.rects[i];
        faces[i] = FaceBox{r.left, r.top, r.right, r.bottom};
      }
    }
    ZMFPAF_UninitialFaceEngine(pool, &engine, &result);
  }
  MMemMgrDestroy(pool);
  free(memory);
  return count;
}

}  // namespace quality
