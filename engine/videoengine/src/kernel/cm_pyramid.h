// 5 x 5 Gaussian reduction of an 8-bit one-channel image.
//
// The destination has ((width + 1) >> 1) x ((height + 1) >> 1) pixels. Destination pixel
// (x, y) is (S + 128) >> 8, S being the sum over i, j in -2..2 of k(i) k(j) src(2x+i, 2y+j)
// with k = 1, 4, 6, 4, 1; source indices outside the image reflect without repeating the
// edge (-1 -> 1, n -> n - 2), so along 2 pixels the weights become 8 and 8 and along one
// pixel 16.
#pragma once

#include <cstdint>

#include "kernel/cm_types.h"

namespace murella {

// Work-buffer size of the reduction: the larger of width and height, times 8 (16 for
// 64-bit float), times 6 bytes. 0, -1 bad size, -2 null, -14 unsupported type.
int icmPyrDownGetBufSize_Gauss5x5_C1R(int width, int height, int type, int* size);

// The whole reduction of a width x height source (roi): the even part, then the border part
// when width or height is odd. 0, -1 bad size or step, -2 null pointer.
int icmPyrDown_Gauss5x5_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                               CmSize roi, uint8_t* buffer);

// Even part: a source of even width and height, one horizontal pass per source row into a
// ring of five 32-bit rows of the buffer and one vertical pass per destination row.
int icmPyrDownG5x5_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, CmSize roi,
                          uint8_t* buffer);

// Border part: the last two destination columns (odd width) and rows (odd height), computed
// again from the whole source; nothing for an even-sized source.
int icmPyrDownBorder_8u_C1R(const uint8_t* src, int srcStep, CmSize roi, uint8_t* dst, int dstStep);

}  // namespace murella
