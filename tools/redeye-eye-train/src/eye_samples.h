// Training windows for the eye verification table, sampled exactly as the engine's validator
// samples them: its downsampler, its six orientations, the window sides that match the radius
// and its brightness, redness and contrast gates. Each window that passes the gates is one sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/engine_input.h"

namespace eyetrain {

// One candidate Haar feature of the 24 x 24 base window.
struct Feature {
  uint8_t channel;  // 0 luma, 2 Cr
  int8_t kind, x, y, width, height;
};

// A packed YCbYCr picture that owns its pixels.
struct Picture {
  int32_t width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  EngineOffscreen Record() const;
};

Picture FromBgr(const uint8_t* bgr, int32_t width, int32_t height);

// Feature values (value / deviation, as the cascade bins them) of every window the validator
// would test around (x, y) with this radius that passes the gates; appended row by row.
class SampleTable {
 public:
  explicit SampleTable(std::vector<Feature> features) : features_(std::move(features)) {}
  // Returns the number of windows added.
  int32_t AddPoint(const Picture& picture, int32_t x, int32_t y, int32_t radius);
  const std::vector<Feature>& features() const { return features_; }
  size_t rows() const { return values_.size() / features_.size(); }
  const int32_t* Row(size_t i) const { return values_.data() + i * features_.size(); }

 private:
  std::vector<Feature> features_;
  std::vector<int32_t> values_;
};

}  // namespace eyetrain
