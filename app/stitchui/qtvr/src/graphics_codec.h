// The platform's lossless 8-bit "Graphics" compressor ('smc '), as the hot-spot strips take it:
// hot-spot numbers must come back exactly, so no lossy coding can serve.
//
// A frame is a 4-byte header (a zero byte, then the frame's size in bytes as 24-bit big-endian)
// followed by codes for the 4 x 4 blocks, left to right, top to bottom; blocks that reach past
// the right or bottom edge are padded with index 0. Two codes are written: 0x60 | (n - 1) and
// one index fills n blocks with that index; 0xE0 | (n - 1) and 16 indexes per block (row by
// row) give n blocks pixel by pixel; n is 1 to 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtvr {

// One index byte a pixel, rows `stride` bytes apart. Empty when the frame would not fit the
// 24-bit size.
std::vector<uint8_t> EncodeGraphicsFrame(const uint8_t* indexes, int32_t width, int32_t height, ptrdiff_t stride);

}  // namespace qtvr
