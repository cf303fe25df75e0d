#include "tracking/meanshift.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tracking/colour_models.h"

namespace {

struct Moments {
  int64_t m00 = 0, m10 = 0, m01 = 0;
};

// Sums of weight, weight x (x - left) and weight x (y - top) over the rectangle. Large faces pass
// 2^31, so the sums are 64-bit.
Moments MomentsOf(const WorkImage& weights, const FaceRect16& r) {
  Moments m;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    const uint8_t* row = weights.pixels + int64_t{y} * weights.rowStep;
    int64_t rowSum = 0, rowMoment = 0;
    for (int32_t x = r.left; x <= r.right; ++x) {
      rowSum += row[x];
      rowMoment += int64_t{row[x]} * (x - r.left);
    }
    m.m00 += rowSum;
    m.m10 += rowMoment;
    m.m01 += rowSum * (y - r.top);
  }
  return m;
}

// New start and end of a span of the given length moved by delta, kept inside [0, limit).
void MoveSpan(int32_t start, int32_t end, int32_t length, int32_t delta, int32_t limit, int32_t& newStart,
              int32_t& newEnd) {
  newStart = start + delta;
  if (newStart < 0) {
    newStart = 0;
    newEnd = length - 1;
    return;
  }
  newEnd = end + delta;
  if (newEnd > limit - 1) {
    newStart = limit - length;
    newEnd = limit - 1;
  }
}

int32_t SumAt(const WorkImage& sum, int32_t x, int32_t y) {
  return reinterpret_cast<const int32_t*>(sum.pixels + int64_t{y} * sum.rowStep)[x];
}

}  // namespace

extern "C" {

void zfGetBackProject(const FaceRect16* rect, WorkImage* backProjection, const int32_t* ratios, const WorkImage* uPlane,
                      const WorkImage* vPlane, const WorkImage* grey) {
  if (!rect || rect->right < rect->left || rect->bottom < rect->top) return;
  const int32_t top = std::max(rect->top, 0), bottom = std::min(rect->bottom, grey->height - 1);
  const int32_t left = std::max(rect->left, 0), right = std::min(rect->right, grey->width - 1);
  const int32_t chromaStart = rect->left >> 1;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* luma = grey->pixels + int64_t{y} * grey->rowStep;
    const uint8_t* u = uPlane->pixels + int64_t{y >> 1} * uPlane->rowStep;
    const uint8_t* v = vPlane->pixels + int64_t{y >> 1} * vPlane->rowStep;
    uint8_t* out = backProjection->pixels + int64_t{y} * backProjection->rowStep;
    for (int32_t x = left; x <= right; ++x) {
      const int32_t cell = std::clamp(chromaStart + ((x - rect->left) >> 1), 0, uPlane->width - 1);
      out[x] = static_cast<uint8_t>(ratios[zf::ColourBin(luma[x], u[cell], v[cell])]);
    }
  }
}

int32_t zfTrackFaceMeanshift(TrackedFaceList* list, FaceRect16* rect, int32_t slot, FaceEngineState* state) {
  if (!list || !rect || !state || slot < 1 || slot > state->maxFaces) return 0;
  const WorkImage& grey = *state->grey;
  WorkImage& weights = *state->backProjection;
  const int32_t W = grey.width, H = grey.height;
  const int32_t* ratios = zf::SlotRatios(list, slot);
  const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  if (w < 1 || h < 1 || w > W || h > H) return 0;

  for (int32_t y = 0; y < weights.height; ++y)
    std::memset(weights.pixels + int64_t{y} * weights.rowStep, 0, weights.width);
  auto backProject = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    const FaceRect16 strip{l, t, r, b};
    zfGetBackProject(&strip, &weights, ratios, state->planeU, state->planeV, &grey);
  };
  FaceRect16 cur = *rect;
  backProject(cur.left, cur.top, cur.right, cur.bottom);
  const int64_t limit = (int64_t{w} * w) >> 2;
  int64_t sx = 0, sy = 0;
  for (int move = 0; move < 5; ++move) {
    const Moments m = MomentsOf(weights, cur);
    if (m.m00 < 1) break;
    const auto dx = static_cast<int32_t>(m.m10 / m.m00 - (w >> 1));
    const auto dy = static_cast<int32_t>(m.m01 / m.m00 - (h >> 1));
    FaceRect16 next;
    MoveSpan(cur.left, cur.right, w, dx, W, next.left, next.right);
    MoveSpan(cur.top, cur.bottom, h, dy, H, next.top, next.bottom);
    if (next.left == cur.left && next.top == cur.top) break;
    sx += next.left - cur.left;
    sy += next.top - cur.top;
    if (sx * sx + sy * sy > limit) break;
    // Only the pixels the rectangle newly covers need weights.
    if (next.left > cur.left)
      backProject(cur.right + 1, next.top, next.right, next.bottom);
    else if (next.left < cur.left)
      backProject(next.left, next.top, cur.left - 1, next.bottom);
    const int32_t sharedLeft = std::max(cur.left, next.left), sharedRight = std::min(cur.right, next.right);
    if (next.top > cur.top)
      backProject(sharedLeft, cur.bottom + 1, sharedRight, next.bottom);
    else if (next.top < cur.top)
      backProject(sharedLeft, next.top, sharedRight, cur.top - 1);
    cur = next;
  }

  const int32_t d = (cur.right - cur.left + 1) >> 3;
  const int32_t il = cur.left + d, it = cur.top + d, ir = cur.right - d, ib = cur.bottom - d;
  bool dark = !(ir - il > 0 && ib - it > 0);
  if (!dark) {
    const int64_t sum = int64_t{SumAt(*state->sum, il, it)} - SumAt(*state->sum, ir, it) - SumAt(*state->sum, il, ib) +
                        SumAt(*state->sum, ir, ib);
    dark = sum < 8 * int64_t{ir - il} * (ib - it);
  }
  int32_t* ring = list->ring.bins;
  std::memset(ring, 0, sizeof list->ring.bins);
  const FaceRect16 inner{il, it, ir, ib};
  fpzf_zfGetRectHistogram(&inner, ring, &grey, state->planeU, state->planeV);
  const int32_t* face = zf::SlotHistogram(list, slot);
  int64_t similarity = 0;
  for (int j = 0; j < kHistogramBins; ++j) similarity += std::min(ring[j], face[j]);
  if (dark || 10 * similarity <= 6 * int64_t{ir - il + 1} * (ib - it + 1)) return 0;

  if (std::abs(cur.left - rect->left) + std::abs(cur.top - rect->top) >= 2)
    *rect = {cur.left, cur.top, std::min(cur.left + w - 1, W - 1), std::min(cur.top + w - 1, H - 1)};
  return 1;
}

void MoveTrackHist(TrackedFaceList* list, const FaceEngineState* state) {
  if (!list || !state) return;
  const int32_t slots = state->maxFaces;
  int32_t count = 0;
  for (int32_t i = 0; i < slots; ++i) {
    if (list->foundFlag[i]) {
      ++count;
      continue;
    }
    int32_t j = slots - 1;
    while (j > i && !list->foundFlag[j]) --j;
    if (j <= i) continue;
    list->foundFlag[i] = list->foundFlag[j];
    list->rect[i] = list->rect[j];
    list->smoothedSize[i] = list->smoothedSize[j];
    list->sizeChange[i] = list->sizeChange[j];
    list->smoothedCentreX[i] = list->smoothedCentreX[j];
    list->xChange[i] = list->xChange[j];
    list->smoothedCentreY[i] = list->smoothedCentreY[j];
    list->yChange[i] = list->yChange[j];
    std::memcpy(list->history + int64_t{kHistoryWords} * i, list->history + int64_t{kHistoryWords} * j,
                kHistoryWords * sizeof(int32_t));
    list->confirmation[i] = list->confirmation[j];
    list->framesWithoutDetection[i] = list->framesWithoutDetection[j];
    list->reported[i] = list->reported[j];
    list->histogramSlot[i] = list->histogramSlot[j];
    list->histogramSlot[j] = 0;
    list->reported[j] = 0;
    list->framesWithoutDetection[j] = 0;
    list->confirmation[j] = 0;
    list->foundFlag[j] = 0;
    ++count;
  }
  list->count = count;
}

}  // extern "C"
