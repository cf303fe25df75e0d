// Bringing a caller's frame into the engine's working products: the grey picture, the U and V
// planes (one sample per 2 x 2 working pixels) and the search map with its colour test.
#pragma once

#include <stdint.h>

#include "tracking/engine_records.h"

namespace zf {

// Input pixels per working pixel in 1/1024 for x and y (format 10 carries its 4:3 correction).
void ConversionSteps(const FaceEngineState& state, int32_t* xStep, int32_t* yStep);

// The colour test of a chroma cell: true when the cell's colour is in the range of skin tones.
inline bool SkinChroma(int32_t u, int32_t v, int32_t format) {
  const int32_t du = u - 128, dv = v - 128, k = (format == 5 || format == 10) ? 8225 : 0;
  return 1816 * du <= 1437 * dv && 587 * du + 1437 * dv + k >= 0;
}

// Converts the frame at state.input->pixels. The search map starts all 1 on a detection frame,
// all 0 on a tracking frame, gets the label i + 2 over each tracked face i, and loses the cells
// whose colour fails the test. Format 1 has no chroma: its planes are set to 128.
void ConvertFrame(FaceEngineState& state, const TrackedFaceList& list, bool detectionFrame);

}  // namespace zf
