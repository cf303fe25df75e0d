// Reading packed Y0 Cb Y1 Cr pairs into CbCrY pixels, shared by the factor-1 resampler and the
// crop.
#pragma once

#include <cstdint>

namespace redeye {

inline int32_t PairsPerRow(int32_t width) {
  return (width + 1) >> 1;
}

// Writes count pairs of row from pair first on as two CbCrY pixels each: {Cb, mean of the
// previous pair's Cr and Cr, Y0} and {mean of Cb and the next pair's Cb, Cr, Y1}. Where the row
// has no previous or next pair, the pair's own chroma stands in. Returns the byte after the last
// pixel written.
inline uint8_t* WidenPairs(const uint8_t* row, int32_t first, int32_t count, int32_t pairsInRow, uint8_t* out) {
  for (int32_t p = first; p < first + count; ++p) {
    const uint8_t* pair = row + int64_t{p} * 4;
    const int32_t previousCr = p > 0 ? pair[-1] : pair[3];
    const int32_t nextCb = p + 1 < pairsInRow ? pair[5] : pair[1];
    out[0] = pair[1];
    out[1] = static_cast<uint8_t>((previousCr + pair[3]) >> 1);
    out[2] = pair[0];
    out[3] = static_cast<uint8_t>((pair[1] + nextCb) >> 1);
    out[4] = pair[3];
    out[5] = pair[2];
    out += 6;
  }
  return out;
}

}  // namespace redeye
