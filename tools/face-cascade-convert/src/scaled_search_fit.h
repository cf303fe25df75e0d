// Fitting a converted lookup table to the runtime's scaled search.
//
// The runtime scales each feature rectangle to the scale on its own and rounds it, so at the
// blink engine's scales (factors 1.52 to 3.06) the cascade's 1-3 pixel features bend: their
// values shift against the split OpenCV learnt, and most windows OpenCV accepts fail a stage
// here. The fit judges every window position of 72 x 65 working images at the six scales the
// blink engine walks (1.15^3 .. 1.15^8) twice: by the runtime, and by the XML cascade in
// floating point on the picture resampled so that the window has the cascade's own size, as
// OpenCV's detector does. Then
//  - each stump's split (its lutOffset) moves to where the runtime's value agrees most often
//    with OpenCV's leaf, over the windows OpenCV lets reach the stump's stage;
//  - with a share, each stage threshold, first stage first, is set so that this share of the
//    windows OpenCV accepts that are still alive pass it (up or down from the converted one).
// Pictures of closed eyes are only measured: every window they let through is a false one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "cascade/lut_table.h"
#include "opencv_cascade.h"

namespace facecascade {

struct ScaledSearchFitReport {
  int64_t windows = 0;                   // window positions judged on open eyes
  int64_t positives = 0;                 // of them accepted by OpenCV
  int64_t keptBefore = 0, kept = 0;      // positives the table accepts before and after the fit
  int64_t othersBefore = 0, others = 0;  // windows OpenCV rejects that the table accepts
  int64_t closedBefore = 0, closed = 0;  // windows on closed eyes the table accepts
  int32_t splitsMoved = 0, stagesMoved = 0;
};

// stages: ConvertToLutStages of cascade with every stump mapped. Pictures: 72 x 65 grey working
// images. share: 0 leaves the stage thresholds as converted, else 0.5 .. 1. False with a
// message for a picture of another size or a table that does not load.
bool FitToScaledSearch(const OpenCvCascade& cascade, std::vector<lutcascade::TableStage>& stages,
                       const std::vector<cv::Mat>& open, const std::vector<cv::Mat>& closed, double share,
                       ScaledSearchFitReport& report, std::string& error);

// The split (the least value counted on the upper side) that most of the samples (value, on the
// upper side) agree with; current when it does as well as any.
int64_t AgreeingSplit(std::vector<std::pair<int64_t, bool>> samples, int64_t current);

}  // namespace facecascade
