#pragma once

#include <siftlib/SIFTObject.h>

namespace tessaro {

// Difference-of-Gaussian images of every octave below omax.
void ComputeDifferences(SIFTObject* object);

// Raw keypoints: DoG values of at least 0.0025 in magnitude that beat all 26
// neighbours strictly, 5 pixels or more from the border, for the levels
// smin+1 .. smax-2; ordered by octave, level, row, column.
void FindExtrema(SIFTObject* object);

// One quadratic refinement per raw keypoint; keeps those with enough
// contrast, no edge response and a small offset, in order, with positions in
// input pixels. Frees the DoG images afterwards.
void RefineLocalExtrema(SIFTObject* object);

}  // namespace tessaro
