// The eye verification form of lutboost-train (--format eye --bins 16): trains the red-eye
// engine's table from the face data of tools/fetch-face-data and writes it as C++ source. The
// runtime fixes what the form keeps: 16 bins a feature in 16-bit fields, the stage sizes and the
// stage and cumulative thresholds. Deterministic (fixed seed); prints the stages and last
// `eye table: windows hit <rate> false <rate>`. 0, or 1 when the faces cannot be read.
#pragma once

#include <string>

namespace eyetrain {

int TrainEyeTable(const std::string& faceDataDir, const std::string& outputCpp);

}  // namespace eyetrain
