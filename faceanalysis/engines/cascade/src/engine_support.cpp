/*
 * Creates OpenCV storage with a thrown error turned into null, and checks a picture and face list
 * for null pointers, counts and ranges.
 */
#include "cascade/engine_support.h"

namespace lutcascade {

CvMemStorage* NewEngineStorage() {
  try {
    return cvCreateMemStorage(0);
  } catch (...) {
    return nullptr;
  }
}

bool ValidDetectionInput(const EngineOffscreen* picture, const FaceList* faces) {
  constexpr int32_t kMaxFaces = 20;
  if (!picture || !faces) return false;
  if (picture->width < 1 || picture->height < 1 || picture->format < 1 || picture->format > 16 ||
      picture->format == kEngineNone)
    return false;
  if (faces->count < 1 || faces->count > kMaxFaces || !faces->orients || !faces->rects) return false;
  for (int32_t i = 0; i < faces->count; ++i) {
    const FaceRect16& r = faces->rects[i];
    const int32_t o = faces->orients[i];
    if (o < 1 || o > 3) return false;
    // Right and bottom must name pixels inside the picture: at width 100, right 99 passes and 100
    // fails. The strict order also refuses one-pixel-wide rectangles.
    if (r.left < 0 || r.left >= picture->width || r.right < 0 || r.right >= picture->width || r.top < 0 ||
        r.top >= picture->height || r.bottom < 0 || r.bottom >= picture->height || r.left >= r.right ||
        r.top >= r.bottom)
      return false;
  }
  return true;
}

}  // namespace lutcascade
