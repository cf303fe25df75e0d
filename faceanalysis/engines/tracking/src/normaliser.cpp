#include "tracking/normaliser.h"

extern "C" const uint8_t zfSquareRootTable[256] = {
    0,   16,  22,  27,  32,  35,  39,  42,  45,  48,  50,  53,  55,  57,  59,  61,  64,  65,  67,  69,  71,  73,
    75,  76,  78,  80,  81,  83,  84,  86,  87,  89,  90,  91,  93,  94,  96,  97,  98,  99,  101, 102, 103, 104,
    106, 107, 108, 109, 110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 128, 128,
    129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 144, 145, 146, 147, 148, 149,
    150, 150, 151, 152, 153, 154, 155, 155, 156, 157, 158, 159, 160, 160, 161, 162, 163, 163, 164, 165, 166, 167,
    167, 168, 169, 170, 170, 171, 172, 173, 173, 174, 175, 176, 176, 177, 178, 178, 179, 180, 181, 181, 182, 183,
    183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191, 192, 192, 193, 193, 194, 195, 195, 196, 197, 197,
    198, 199, 199, 200, 201, 201, 202, 203, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 212, 213, 214, 214, 215, 215, 216, 217, 217, 218, 218, 219, 219, 220, 221, 221, 222, 222, 223, 224, 224,
    225, 225, 226, 226, 227, 227, 228, 229, 229, 230, 230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236, 236,
    237, 237, 238, 238, 239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247, 247, 248,
    248, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255};

namespace zf {

uint32_t DigitSquareRoot(uint64_t v) {
  uint64_t root = 0, remainder = 0;
  for (int step = 0; step < 32; ++step) {
    remainder = (remainder << 2) | (v >> 62);
    v <<= 2;
    root <<= 1;
    const uint64_t trial = (root << 1) | 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  return static_cast<uint32_t>(root);
}

int32_t NormaliserFromVariance(int64_t v) {
  constexpr int32_t kOne = 1 << 28;
  if (v <= 0) return 0;
  if (v >= (int64_t{1} << 31)) return static_cast<int32_t>(kOne / DigitSquareRoot(static_cast<uint64_t>(v)));
  const auto* T = zfSquareRootTable;
  int32_t root;
  if (v < 256)
    root = T[v] >> 4;
  else if (v < 1024)
    root = T[v >> 2] >> 3;
  else if (v < 4096)
    root = T[v >> 4] >> 2;
  else if (v < (1 << 14))
    root = T[v >> 6] >> 1;
  else {
    // From 2^14 on, each factor of 4 in V doubles the root: T[V >> 8], 2 x T[V >> 10], ...
    int shift = 8, factor = 1;
    while (v >= (int64_t{1} << (shift + 8))) {
      shift += 2;
      factor *= 2;
    }
    root = factor * T[v >> shift];
  }
  return kOne / root;
}

}  // namespace zf
