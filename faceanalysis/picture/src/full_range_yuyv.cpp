/*
 * Turns each pair of pixels into four bytes, Y0 U Y1 V, in integer arithmetic. The vector overload
 * computes the pitch, sizes the buffer and leaves the conversion to the pointer overload.
 */
#include "facepicture/full_range_yuyv.h"

#include <algorithm>

namespace facepicture {

int32_t FullRangeYuyvPitch(int32_t width) {
  // Width 3 gives (48 + 31) / 32 = 2 units of 4 bytes, so 8.
  return int32_t((int64_t{width} * 16 + 31) / 32 * 4);
}

void BgrToFullRangeYuyv(const uint8_t* bgr, int32_t width, int32_t height, int64_t bgrStride, uint8_t* yuyv,
                        int64_t yuyvPitch) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bgr + y * bgrStride;
    uint8_t* to = yuyv + y * yuyvPitch;
    for (int32_t x = 0; x < width; x += 2) {
      const uint8_t* p[2] = {row + 3 * int64_t{x}, row + 3 * int64_t{std::min(x + 1, width - 1)}};
      int luma[2], cb = 0, cr = 0;
      for (int k = 0; k < 2; ++k) {
        const int b = p[k][0], g = p[k][1], r = p[k][2];
        // The weights add up to 16384, so luma stays within 0 to 255 without a clamp; 8192 rounds
        // to nearest.
        luma[k] = (9617 * g + 1868 * b + 4899 * r + 8192) >> 14;
        cb += ((b - luma[k]) * 9241 + 8192) >> 14;
        cr += ((r - luma[k]) * 11682 + 8192) >> 14;
      }
      uint8_t* q = to + 2 * int64_t{x};
      q[0] = uint8_t(luma[0]);
      // Adding 256 before halving averages the two differences and shifts them by 128. Pure red
      // reaches (256 + 256) >> 1 = 256 in V, hence the clamps.
      q[1] = uint8_t(std::clamp((cb + 256) >> 1, 0, 255));
      q[2] = uint8_t(luma[1]);
      q[3] = uint8_t(std::clamp((cr + 256) >> 1, 0, 255));
    }
  }
}

std::vector<uint8_t> BgrToFullRangeYuyv(const uint8_t* bgr, int32_t width, int32_t height, int64_t bgrStride,
                                        int32_t& yuyvPitch) {
  yuyvPitch = FullRangeYuyvPitch(width);
  std::vector<uint8_t> out(size_t(yuyvPitch) * height, 0);
  BgrToFullRangeYuyv(bgr, width, height, bgrStride, out.data(), yuyvPitch);
  return out;
}

}  // namespace facepicture
