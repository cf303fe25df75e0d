/*
 * Builds colour models for tracked faces by comparing the colours inside a face with those in a
 * ring around it. The maintenance pass hands out slots and picks the ring sizes; the builder
 * counts both regions and turns the counts into per-bin ratios of at most 255. The ring histogram
 * is one scratch buffer shared by the whole list, so a build overwrites the ring of the one
 * before.
 */
#include "tracking/colour_models.h"

#include <algorithm>
#include <cstring>

extern "C" const uint8_t zf_hist_bin_array[32] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4,  5,
                                                  5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10};

namespace zf {
namespace {

FaceRect16 Clip(FaceRect16 r, const WorkImage& grey) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, grey.width - 1),
          std::min(r.bottom, grey.height - 1)};
}

}  // namespace

void BuildColourModel(const FaceEngineState& state, TrackedFaceList* list, const FaceRect16& face, int32_t slot,
                      int32_t d, int32_t e, ModelKind kind) {
  int32_t* F = SlotHistogram(list, slot);
  int32_t* R = SlotRatios(list, slot);
  int32_t* B = list->ring.bins;
  const FaceRect16 inner{face.left + d, face.top + d, face.right - d, face.bottom - d};
  // The histogram call only adds to its bins, so old counts must be cleared first, here and for B.
  std::memset(F, 0, kHistogramBins * sizeof(int32_t));
  fpzf_zfGetRectHistogram(&inner, F, state.grey, state.planeU, state.planeV);

  const FaceRect16 middle = Clip({face.left - d, face.top - d, face.right + d, face.bottom + d}, *state.grey);
  const FaceRect16 outer =
      Clip({face.left - d - e, face.top - d - e, face.right + d + e, face.bottom + d + e}, *state.grey);
  std::memset(B, 0, kHistogramBins * sizeof(int32_t));
  const FaceRect16 bands[4] = {{outer.left, outer.top, outer.right, middle.top},
                               {outer.left, middle.bottom, outer.right, outer.bottom},
                               {outer.left, middle.top, middle.left, middle.bottom},
                               {middle.right, middle.top, outer.right, middle.bottom}};
  for (const FaceRect16& band : bands) fpzf_zfGetRectHistogram(&band, B, state.grey, state.planeU, state.planeV);

  const int64_t innerArea = int64_t{face.right - face.left - 2 * d + 1} * (face.bottom - face.top - 2 * d + 1);
  // The bands take in the border pixels of middle, so only its interior is subtracted: a middle 10
  // pixels wide removes 8 columns.
  const int64_t ringArea = int64_t{outer.right - outer.left + 1} * (outer.bottom - outer.top + 1) -
                           int64_t{middle.bottom - middle.top - 1} * (middle.right - middle.left - 1);
  // Scales ring counts to the inner area in 1/1024 steps: areas 3600 and 7200 give 512, so a count
  // of 100 becomes 50.
  const int64_t ringScale = ringArea > 0 ? innerArea * 1024 / ringArea : 0;
  int32_t largest = 0;
  for (int j = 0; j < kHistogramBins; ++j) {
    const int64_t ring = (ringScale * B[j]) >> 10;
    B[j] = static_cast<int32_t>(ring);
    // With both counts zero, a new model gives the bin 1 * 128 / 1 = 128, while a refresh sets it
    // to 0.
    const bool absent = kind == ModelKind::kNew ? F[j] < ring : F[j] <= ring;
    if (absent)
      R[j] = 0;
    else if (int64_t{F[j]} + 1 > 16 * (ring + 1))
      R[j] = 2048;
    else
      R[j] = static_cast<int32_t>((int64_t{F[j]} + 1) * 128 / (ring + 1));
    largest = std::max(largest, R[j]);
  }
  // 522240 is 255 * 2048, so the largest ratio lands at or just below 255: if it is 1280 the
  // factor is 408, and 640 becomes 127.
  const int32_t factor = largest ? 522240 / largest : 522240;
  for (int j = 0; j < kHistogramBins; ++j) R[j] = static_cast<int32_t>((int64_t{factor} * R[j]) >> 11);
}

}  // namespace zf

extern "C" {

void fpzf_zfGetRectHistogram(const FaceRect16* rect, int32_t* histogram, const WorkImage* grey, const WorkImage* uPlane,
                             const WorkImage* vPlane) {
  if (!rect || !histogram || !grey || !uPlane || !vPlane) return;
  const int32_t top = std::max(rect->top, 0), bottom = std::min(rect->bottom, grey->height - 1);
  const int32_t left = std::max(rect->left, 0), right = std::min(rect->right, grey->width - 1);
  // Chroma cells are paired from the rectangle's own left edge.
  const int32_t chromaStart = rect->left >> 1;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* luma = grey->pixels + int64_t{y} * grey->rowStep;
    const uint8_t* u = uPlane->pixels + int64_t{y >> 1} * uPlane->rowStep;
    const uint8_t* v = vPlane->pixels + int64_t{y >> 1} * vPlane->rowStep;
    for (int32_t x = left; x <= right; ++x) {
      // With left 5, x 5 and 6 read cell 2 and x 7 reads cell 3. The clamp matters for a negative
      // left: at -3, x 0 would give cell -1.
      const int32_t cell = std::clamp(chromaStart + ((x - rect->left) >> 1), 0, uPlane->width - 1);
      ++histogram[zf::ColourBin(luma[x], u[cell], v[cell])];
    }
  }
}

// Slots count from 1, with 0 meaning none; returns 1 when a face needed a slot and none was free.
int32_t HistogramMaintenance(FaceEngineState* state, TrackedFaceList* list) {
  if (!state || !list) return 0;
  int32_t status = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FaceRect16& face = list->rect[i];
    const int32_t w = face.right - face.left + 1;
    if (list->confirmation[i] >= 1 && list->reported[i] && list->histogramSlot[i] == 0) {
      int32_t slot = 0;
      for (int32_t k = 1; k <= state->maxFaces && !slot; ++k)
        if (!list->slotInUse[k - 1]) slot = k;
      if (!slot) {
        status = 1;
        continue;
      }
      list->histogramSlot[i] = slot;
      list->slotInUse[slot - 1] = 1;
      zf::BuildColourModel(*state, list, face, slot, w >> 3, w >> 4, zf::ModelKind::kNew);
      status = 0;
    } else if (list->histogramSlot[i] && list->framesWithoutDetection[i] == 0) {
      // A refresh uses a deeper ring than a first build: for w 80, d is 10 and e is 20 instead of
      // 5.
      const int32_t d = w >> 3;
      zf::BuildColourModel(*state, list, face, list->histogramSlot[i], d, 2 * d, zf::ModelKind::kRefresh);
    }
  }
  return status;
}

}  // extern "C"
