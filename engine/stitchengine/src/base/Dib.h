// Packed DIB layout shared by the image class, file I/O and pyramid code.
// The header lives in memory blocks exchanged with the host; files are
// written field by field in little-endian order (see Image.cpp).
#pragma once

#include <cstdint>

struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(tagBITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct tagRGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct tagBITMAPINFO {
    tagBITMAPINFOHEADER bmiHeader;
    tagRGBQUAD bmiColors[1];
};

constexpr uint32_t kDibHeaderBytes = 40;

inline bool IsSupportedDibBitCount(int64_t bits) {
    return bits == 1 || bits == 8 || bits == 24 || bits == 32;
}

// Rows are padded to whole 32-bit words; 64-bit so huge widths cannot wrap.
inline int64_t DibRowBytes(int64_t bitCount, int64_t width) {
    return ((bitCount * width + 31) / 32) * 4;
}

// Colour-table entries a block of this bit count always carries.
inline uint32_t DibTableEntries(int64_t bitCount) {
    return bitCount == 1 ? 2u : bitCount == 8 ? 256u : 0u;
}

// Offset of pixel row 0 from the start of a block.
inline uint32_t DibPixelOffset(int64_t bitCount) {
    return kDibHeaderBytes + 4 * DibTableEntries(bitCount);
}
