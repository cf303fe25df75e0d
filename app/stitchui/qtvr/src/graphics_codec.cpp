/*
 * Packs an image of one-byte indexes into a single frame of 4 x 4 blocks, taken left to right and
 * top to bottom. The blocks are collected first, then grouped into runs: equal flat blocks share
 * one index, mixed ones keep all 16 bytes each. A four-byte head carries the frame's size.
 */
#include "graphics_codec.h"

#include <array>

namespace qtvr {

namespace {

constexpr uint8_t kFillBlocks = 0x60, kSixteenColourBlocks = 0xE0;
constexpr int32_t kMaxRun = 16;
constexpr uint32_t kMaxFrameSize = 0xFFFFFF;

using Block = std::array<uint8_t, 16>;

Block ReadBlock(const uint8_t* indexes, int32_t width, int32_t height, ptrdiff_t stride, int32_t bx, int32_t by) {
  Block block{};
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t px = bx * 4 + x, py = by * 4 + y;
      // Pixels past the right or bottom edge stay 0, so an edge block of another index is not
      // flat.
      if (px < width && py < height) block[size_t(y * 4 + x)] = indexes[ptrdiff_t(py) * stride + px];
    }
  }
  return block;
}

bool IsFlat(const Block& block) {
  for (uint8_t v : block) {
    if (v != block[0]) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeGraphicsFrame(const uint8_t* indexes, int32_t width, int32_t height, ptrdiff_t stride) {
  std::vector<Block> blocks;
  const int32_t across = (width + 3) / 4, down = (height + 3) / 4;
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx) blocks.push_back(ReadBlock(indexes, width, height, stride, bx, by));
  }

  std::vector<uint8_t> out(4, 0);
  size_t i = 0;
  while (i < blocks.size()) {
    // A run of blocks of one index each, or of blocks that are not flat.
    const bool flat = IsFlat(blocks[i]);
    size_t n = 1;
    while (n < kMaxRun && i + n < blocks.size() &&
           (flat ? IsFlat(blocks[i + n]) && blocks[i + n][0] == blocks[i][0] : !IsFlat(blocks[i + n]))) {
      ++n;
    }
    if (flat) {
      // The low four bits hold the run length less one, which is why runs stop at 16: sixteen
      // blocks give 0x6F.
      out.push_back(uint8_t(kFillBlocks | (n - 1)));
      out.push_back(blocks[i][0]);
    } else {
      out.push_back(uint8_t(kSixteenColourBlocks | (n - 1)));
      for (size_t k = 0; k < n; ++k) out.insert(out.end(), blocks[i + k].begin(), blocks[i + k].end());
    }
    i += n;
  }
  // The size field has three bytes; a larger frame is reported as an empty vector.
  if (out.size() > kMaxFrameSize) return {};
  out[1] = uint8_t(out.size() >> 16);
  out[2] = uint8_t(out.size() >> 8);
  out[3] = uint8_t(out.size());
  return out;
}

}  // namespace qtvr
