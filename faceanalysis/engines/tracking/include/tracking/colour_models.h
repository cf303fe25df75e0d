// Colour models of tracked faces: a histogram of the face's inner part and a ratio table of how
// much more often each colour occurs on the face than in a ring around it.
#pragma once

#include <stdint.h>

#include "tracking/engine_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// (v >> 3) / 3 for the 32 values of v >> 3: eleven levels of an 8-bit sample.
extern const uint8_t zf_hist_bin_array[32];

// Adds every pixel of the inclusive rectangle (clipped to the grey image) to histogram, without
// clearing it. A pixel's chroma is the cell at row y >> 1, column (left >> 1) + ((x - left) >> 1):
// the pixels of a row are paired from the rectangle's left edge.
void fpzf_zfGetRectHistogram(const FaceRect16* rect, int32_t* histogram, const WorkImage* grey, const WorkImage* uPlane,
                             const WorkImage* vPlane);

// Gives each reportable face without a model a free slot and a new model, and refreshes the
// model of each face the cascade found in this frame. 1 when a face found no free slot and no
// later face of the pass got one, else 0.
int32_t HistogramMaintenance(FaceEngineState* state, TrackedFaceList* list);

#ifdef __cplusplus
}
#endif

namespace zf {

inline int32_t ColourBin(uint8_t y, uint8_t u, uint8_t v) {
  return 121 * zf_hist_bin_array[y >> 3] + 11 * zf_hist_bin_array[u >> 3] + zf_hist_bin_array[v >> 3];
}

// Slot k (1-based) of the list: the face histogram, then its ratio table.
inline int32_t* SlotHistogram(TrackedFaceList* list, int32_t slot) {
  return list->slotBase + int64_t{slot - 1} * 2 * kHistogramBins;
}
inline int32_t* SlotRatios(TrackedFaceList* list, int32_t slot) {
  return SlotHistogram(list, slot) + kHistogramBins;
}

enum class ModelKind { kNew, kRefresh };

// Builds the model of the face rectangle into slot's histogram and ratio table with ring margins
// d and e, using the list's ring histogram as scratch.
void BuildColourModel(const FaceEngineState& state, TrackedFaceList* list, const FaceRect16& face, int32_t slot,
                      int32_t d, int32_t e, ModelKind kind);

}  // namespace zf
