#include "cascade/engine_support.h"

#include <cstddef>
#include <cstring>

#include "mmem/zf_cv_alloc.h"

namespace lutcascade {

WorkImage* CreatePoolImage(MHandle pool, int32_t width, int32_t height, uint32_t depth) {
  const int32_t rowStep = ((width * int32_t(depth & 0xFF) / 8) + 3) & ~3;
  const size_t header = (sizeof(WorkImage) + 31) & ~size_t{31};
  auto* block = static_cast<uint8_t*>(zf_cvAlloc(pool, header + size_t(rowStep) * height));
  if (!block) return nullptr;
  auto* image = reinterpret_cast<WorkImage*>(block);
  *image = {int32_t(sizeof(WorkImage)), width, height, depth, 1, rowStep, block + header};
  std::memset(image->pixels, 0, size_t(rowStep) * height);
  return image;
}

void FreePoolImage(MHandle pool, WorkImage** image) {
  void* block = *image;
  zf_cvFree(pool, &block);
  *image = nullptr;
}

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
    if (r.left < 0 || r.left >= picture->width || r.right < 0 || r.right >= picture->width || r.top < 0 ||
        r.top >= picture->height || r.bottom < 0 || r.bottom >= picture->height || r.left >= r.right ||
        r.top >= r.bottom)
      return false;
  }
  return true;
}

}  // namespace lutcascade
