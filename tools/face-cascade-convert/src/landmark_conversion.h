// Converting an OpenCV stump cascade into a landmark cascade table (landmarks/ecl_cascade.h).
//
// Edges (whole -1, half +2) become type 1, three bands with a weighted middle type 2 (centred)
// or 5, the diagonal 2 x 2 type 3, each with the whole rectangle first so that the runtime's
// rules give back OpenCV's rectangles at the trained size. The runtime's response x contrast
// factor is 2^28 x OpenCV's normalised value (up to its sign), so the bin offset puts the stump
// threshold exactly on bin 24 (lutScale 2^21: one bin per 2^14). Leaves and stage thresholds are
// multiplied by 2^20; a stage passes when its sum reaches ceil(2^20 x (threshold - 1e-5)),
// OpenCV's "sum >= threshold - 1e-5".
#pragma once

#include "face_model_conversion.h"
#include "opencv_cascade.h"

namespace facecascade {

Conversion ConvertToLandmark(const OpenCvCascade& cascade);

}  // namespace facecascade
