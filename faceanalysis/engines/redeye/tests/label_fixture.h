// A labeller over a mask drawn as text ('#' foreground) and a CbCrY image of the same size.
#pragma once

#include <string>
#include <vector>

#include "redeye/region_label.h"
#include "redeye_fixture.h"

namespace redeyetest {

class LabelFixture {
 public:
  // Rows must have equal lengths: the width comes from the first one and the mask is indexed as y
  // * width + x. An empty list throws from at(0).
  LabelFixture(const std::vector<std::string>& rows, int32_t capacity = 100, Ycc background = {128, 128, 128},
               uint32_t poolBytes = 1u << 20)
      : pool_(poolBytes),
        width_(int32_t(rows.at(0).size())),
        height_(int32_t(rows.size())),
        image_(width_, height_, background) {
    for (const std::string& row : rows)
      for (char c : row) mask_.push_back(c == '#' ? 255 : 0);
    redeye::TRegionLabel_Init(pool_.get(), &label_, 0, 0, width_, height_, width_, height_, capacity);
  }
  // Clearing happens here because pool_ still exists while this body runs; members are destroyed
  // after it.
  ~LabelFixture() { redeye::TRegionLabel_Clear(pool_.get(), &label_); }

  int32_t Label(int32_t connectivity) {
    // 255 matches the foreground value that the constructor writes into the mask.
    return redeye::TRegionLabel_RegionLabel(pool_.get(), &label_, mask_.data(), connectivity, 255, 1);
  }
  // Colours every foreground pixel of the mask.
  void Paint(Ycc c) {
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x)
        if (mask_[size_t(y * width_ + x)]) image_.Set(x, y, c);
  }
  int32_t At(int32_t x, int32_t y) const { return label_.pLabelMap[y * width_ + x]; }
  const redeye::TRegion& Region(int32_t k) const { return label_.pRegions[k]; }

  // Keep this order: members are initialised as declared, and image_ is built from width_ and
  // height_.
  Pool pool_;
  int32_t width_, height_;
  CbCrYImage image_;
  std::vector<uint8_t> mask_;
  redeye::TRegionLabel label_{};
};

}  // namespace redeyetest
