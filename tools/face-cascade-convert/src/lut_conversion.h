// Converting an OpenCV stump cascade into a table of the smile and blink engines' runtime
// (cascade/lut_cascade.h).
//
// Edges (whole -1, half +2) become type 1, three bands with a weighted middle type 2 (centred)
// or 5, the diagonal 2 x 2 type 3; OpenCV's weight signs decide which half of the look-up table
// holds which leaf. The runtime's value x contrast factor is 2^27 x OpenCV's normalised value,
// so lutOffset puts the stump threshold exactly on bin 24 (lutScale 2^20: one bin per 2^14).
// Leaves and stage thresholds are multiplied by 2^20; a stage passes when its sum exceeds
// ceil(2^20 x (threshold - 1e-5)) - 1, OpenCV's "sum >= threshold - 1e-5".
#pragma once

#include <vector>

#include "cascade/lut_table.h"
#include "face_model_conversion.h"
#include "opencv_cascade.h"

namespace facecascade {

// Per-scale blocks the eye table's header word 0 counts.
constexpr int32_t kLutCountedScaleBlocks = 8;

Conversion ConvertToLut(const OpenCvCascade& cascade);

// The stages before they become words (out gets the counts and unmapped nodes but no words);
// each stage's features in the order of its mapped weak classifiers.
std::vector<lutcascade::TableStage> ConvertToLutStages(const OpenCvCascade& cascade, Conversion& out);

}  // namespace facecascade
