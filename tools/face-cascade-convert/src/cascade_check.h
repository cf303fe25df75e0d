// Proof of a conversion on real photos: windows cut from the photos at several scales are judged
// by the XML cascade in floating point, as OpenCV does, and by the engine's loaded table in
// integers, and the two verdicts are compared window by window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opencv_cascade.h"

namespace facecascade {

struct CheckReport {
  int64_t windows = 0;
  int64_t stageAgree = 0;  // same number of stages passed
  int64_t finalAgree = 0;  // same verdict: face or not
  int64_t floatFaces = 0, integerFaces = 0;
  std::vector<std::string> disagreements;  // one line per window whose verdicts differ
};

// Windows per photo and scale at most; positions are drawn with a fixed seed.
constexpr int kWindowsPerScale = 20000;

bool CheckConversion(const OpenCvCascade& cascade, const std::vector<int32_t>& table,
                     const std::vector<std::string>& photos, CheckReport& report, std::string& error);

}  // namespace facecascade
