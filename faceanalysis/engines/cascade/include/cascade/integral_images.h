// The two integral images a cascade reads: sums and squared sums of an 8-bit grey working image
// as signed 32-bit entries, (W + 1) x (H + 1), row 0 and column 0 zero.
#pragma once

#include "tracking/work_image.h"

namespace lutcascade {

// Doubles of squareScratch needed for a W x H grey image.
inline int64_t SquareScratchDoubles(int32_t width, int32_t height) {
  return int64_t{width + 1} * (height + 1);
}

// OpenCV's integral gives the squared sums only as floating point: they pass through
// squareScratch and are converted (exact: at most 72 x 65 x 255^2 here, far below 2^31).
void FillIntegralImages(const WorkImage& grey, WorkImage& sum, WorkImage& sqsum, double* squareScratch);

}  // namespace lutcascade
