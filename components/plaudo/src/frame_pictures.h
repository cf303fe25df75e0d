// Picture operations of the thumbnail maker on 24-bit DIBs (40-byte header, rows padded to
// four bytes) and toolkit pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim {
class Layer;
class Picture;
}  // namespace qim

namespace plaudo {

// The sizes of a DIB block that is safe to walk: a 40-byte header, 24 bits, positive width
// and height, and a block that holds header plus padded rows. Computed in 64 bits.
struct DibShape {
    int32_t width = 0, height = 0;
    size_t rowBytes = 0;
};
bool CheckDib24(const uint8_t* block, size_t blockSize, DibShape* shape);

// 1 when every second row's bytes stay within a range of 30 or never pass the threshold;
// 0 otherwise. A DIB that fails CheckDib24 is black (no usable frame).
int IsDibBlack(char** dib, int threshold);

// Scales width and height to fit (maxWidth, maxHeight), enlarging small ones; the scale, or
// 0 (nothing changed) when width or height is 0.
double TLFitIn(long* width, long* height, long maxWidth, long maxHeight);

// Turns the rows of a checked DIB upside down in place; false when the row buffer cannot be
// had.
bool FlipDibRows(uint8_t* pixels, const DibShape& shape);

// A picture of one layer holding the top-down 24-bit DIB, fitted into (maxWidth, maxHeight);
// null for another depth or when memory is missing.
qim::Picture* Create24BitPictCtrlBy24BitBMP(const uint8_t* header, size_t blockSize, int maxWidth,
                                            int maxHeight);

// Planar 4:2:0 to blue, green, red bytes; a negative height writes bottom-up.
void YV12ToRGB24(uint8_t* destination, long destinationStep, const uint8_t* y, const uint8_t* u,
                 const uint8_t* v, long yStep, long chromaStep, long width, long height);

}  // namespace plaudo
