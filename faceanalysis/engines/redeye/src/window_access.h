// Pixel access and redness of a labeller's window, shared by the red-eye stages.
#pragma once

#include <algorithm>
#include <cstdint>

#include "redeye/mem_pool.h"
#include "redeye/region_label.h"

namespace redeye {

// The CbCrY bytes of window pixel (x, y).
inline const uint8_t* PixelAt(const TRegionLabel& label, const uint8_t* image, int32_t x, int32_t y) {
  return image + (int64_t{label.nY0 + y} * label.nPitch + label.nX0 + x) * 3;
}

inline int32_t MaskIndex(const TRegionLabel& label, int32_t x, int32_t y) {
  return (label.nY0 + y) * label.nPitch + label.nX0 + x;
}

inline int32_t& LabelAt(const TRegionLabel& label, int32_t x, int32_t y) {
  return label.pLabelMap[y * label.nWidth + x];
}

// About 255 (Cr - 128) / (Y + 1), signed.
inline int32_t SignedRedness(const int32_t* map, const uint8_t* p) {
  return ((p[1] - 128) * map[kDiv255Shift15 + p[2]]) >> 15;
}

// About 128 + 128 (Cr - 128) / (Y + 1), within 0..255.
inline int32_t ByteRedness(const int32_t* map, const uint8_t* p) {
  return std::clamp((((p[1] - 128) * map[kDivShift22 + p[2]]) >> 15) + 128, 0, 255);
}

// An inclusive box clipped to the window.
struct Box {
  int32_t left, top, right, bottom;
};

inline Box ClipBox(const TRegionLabel& label, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {std::max(left, 0), std::max(top, 0), std::min(right, label.nWidth - 1), std::min(bottom, label.nHeight - 1)};
}

inline Box Widened(const TRegionLabel& label, const TRegion& r, int32_t by) {
  return ClipBox(label, r.nLeft - by, r.nTop - by, r.nRight + by, r.nBottom + by);
}

}  // namespace redeye
