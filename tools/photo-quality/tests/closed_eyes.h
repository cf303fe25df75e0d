// Closes an eye in a B, G, R photo: the opening between the lids is painted in the colour of the
// upper lid just above it, with a soft edge and a dark lash line sagging along its lower half.
// Cheek colour is lighter than a lid, and an eye band without any dark line no longer reads as a
// face to the tracker.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qim/codecs/image_file.h"

namespace phototest {

// The opening is the ellipse around (cx, cy) with half axes ax, ay.
inline void CloseEye(qim::codecs::DecodedImage& photo, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
  constexpr double kEdge = 1.5, kLash = 1.5, kLashShade = 0.35;
  double lid[3] = {0, 0, 0};
  int32_t samples = 0;
  const int32_t lidRow = cy - ay - 3;
  for (int32_t y = lidRow - 3; y <= lidRow + 3; ++y)
    for (int32_t x = cx - 3; x <= cx + 3; ++x, ++samples)
      for (int32_t c = 0; c < 3; ++c) lid[c] += photo.pixels[(size_t(y) * photo.width + x) * 3 + c];
  for (double& v : lid) v /= samples;
  for (int32_t y = cy - ay - 3; y <= cy + ay + 3; ++y)
    for (int32_t x = cx - ax - 3; x <= cx + ax + 3; ++x) {
      const double u = double(x - cx) / ax, v = double(y - cy) / ay;
      const double outside = (std::hypot(u, v) - 1) * std::min(ax, ay);  // pixels beyond the rim
      const double alpha = std::clamp(0.5 - outside / kEdge, 0.0, 1.0);
      if (alpha <= 0) continue;
      const double lashRow = cy + 0.4 * ay * (1 - u * u);
      const double lash =
          std::clamp(kLash / 2 + 0.5 - std::fabs(y - lashRow), 0.0, 1.0) * std::clamp(1.2 - std::fabs(u), 0.0, 1.0);
      uint8_t* p = &photo.pixels[(size_t(y) * photo.width + x) * 3];
      for (int32_t c = 0; c < 3; ++c) {
        const double colour = lid[c] * (1 - lash + kLashShade * lash);
        p[c] = uint8_t(std::lround(p[c] * (1 - alpha) + colour * alpha));
      }
    }
}

}  // namespace phototest
