#include "tracking/smoothing.h"

#include <algorithm>

namespace {

// One exponential smoothing step: the level moves toward measurement with weight a, the change
// toward the level's step with weight b (both in 1/1024).
void Smooth(int32_t measurement, int32_t a, int32_t b, int32_t& level, int32_t& change) {
  const int32_t next = (measurement * a + 512 + (level + change) * (1024 - a)) >> 10;
  change = ((next - level) * b + 512 + (1024 - b) * change) >> 10;
  level = next;
}

}  // namespace

extern "C" void fpzf_zfExpSmooth(FaceTrackResult* result, TrackedFaceList* list, const FaceEngineState* state) {
  if (!result || !list || !state) return;
  const int32_t a = list->levelWeight, b = list->changeWeight;
  int32_t written = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FaceRect16& r = list->rect[i];
    const int32_t w = r.right - r.left + 1;
    const int32_t cx = (r.left + r.right + 1) >> 1, cy = (r.top + r.bottom + 1) >> 1;
    if (list->foundFlag[i] == 1) {
      list->foundFlag[i] = 2;
      if (list->confirmation[i] == 1) {
        list->smoothedSize[i] = w;
        list->smoothedCentreX[i] = cx;
        list->smoothedCentreY[i] = cy;
      } else {
        const int32_t* h = list->history + int64_t{kHistoryWords} * i;
        Smooth(((h[4] + 2 * w + h[5]) * 256 + 512) >> 10, a, b, list->smoothedSize[i], list->sizeChange[i]);
        Smooth(((cx + h[0] + h[1]) * 341 + 512) >> 10, a, b, list->smoothedCentreX[i], list->xChange[i]);
        Smooth(((cy + h[2] + h[3]) * 341 + 512) >> 10, a, b, list->smoothedCentreY[i], list->yChange[i]);
      }
    }
    if (list->confirmation[i] > 0 && list->reported[i]) {
      const int32_t half = list->smoothedSize[i] / 2;
      const int32_t x = list->smoothedCentreX[i], y = list->smoothedCentreY[i];
      result->rects[written++] = {std::max(x - half, 0), std::max(y - half, 0),
                                  std::min(x + half, state->grey->width - 1),
                                  std::min(y + half, state->grey->height - 1)};
    }
  }
  result->count = std::min(written, state->faceOutNumber);
}
