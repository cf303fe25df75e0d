// Generated picture families for training the scene classifiers: each family paints random
// pictures of one kind of scene, as 24-bit B, G, R rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace scenemodel {

struct Bgr {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rows;
  int64_t RowBytes() const { return ((int64_t(width) * 24 + 31) / 32) * 4; }
  uint8_t* At(int32_t x, int32_t y) { return rows.data() + y * RowBytes() + 3 * int64_t(x); }
};

// Families by classifier id 1..8; 0 is a mixed background of ordinary pictures.
constexpr int kFamilies = 9;
Bgr PaintFamily(int family, std::mt19937& random);
const char* FamilyName(int family);

}  // namespace scenemodel
