// Records, element types and result codes of Murella's image kernel.
//
// The kernel works on two kinds of headers that share their first 32-bit word: a matrix
// (CmMat, whose type word carries 0x4242 in its upper half) and an image (_tagIPLIMAGE,
// whose first word is its header size, 40). Functions that take a CmArr* accept either.
//
// 64-bit layout: the records keep their fields and order, but every pointer field is
// pointer-sized, so sizeof(_tagIPLIMAGE) is 56 here; the header-size field still says 40,
// because that value, not the record's size, tells an image from a matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace murella {

// Result codes of the kernel, the corner search and the optical flow.
enum CmResult : int {
    kCmOk = 0,
    kCmBadSize = -1,      // width or step below 1, odd or negative pyramid width, window below 2
    kCmNullPointer = -2,  // null pointer, bad header or no memory
    kCmNoMemory = -3,
    kCmBadFlag = -9,  // bad flag or criteria type
    kCmBadParameter =
        -11,  // anchor outside the kernel, bad aperture or order, negative level, no points
    kCmNotOneChannel = -12,  // image with more than one channel
    kCmNoState = -13,
    kCmUnsupported = -14,  // unsupported type or format, or a buffer too small
    kCmBadChannelCount = -102,
    kCmTypeMismatch = -104,  // type or channel mismatch
    kCmSizeMismatch = -105,  // size or step mismatch
    kCmBadDepth = -108,      // bad or mismatched depth
};

// Element type code: depth code in bits 0-2, (channels - 1) x 8 in bits 3-4.
enum CmDepthCode : int {
    kCm8U = 0,
    kCm8S = 1,
    kCm16U = 2,
    kCm16S = 3,
    kCm32S = 4,
    kCm32F = 5,
    kCm64F = 6,
};
inline constexpr int kCmMaxChannels = 4;
constexpr int CmMakeType(int depthCode, int channels) {
    return depthCode + (channels - 1) * 8;
}
constexpr int CmTypeDepth(int type) {
    return type & 7;
}
constexpr int CmTypeChannels(int type) {
    return ((type >> 3) & 3) + 1;
}

// Image depths: bits per channel, the sign bit marking signed depths.
inline constexpr uint32_t kCmDepthSigned = 0x80000000u;
inline constexpr uint32_t kCmDepth1U = 1;
inline constexpr uint32_t kCmDepth8U = 8;
inline constexpr uint32_t kCmDepth8S = kCmDepthSigned | 8;
inline constexpr uint32_t kCmDepth16U = 16;
inline constexpr uint32_t kCmDepth16S = kCmDepthSigned | 16;
inline constexpr uint32_t kCmDepth32S = kCmDepthSigned | 32;
inline constexpr uint32_t kCmDepth32F = 32;
inline constexpr uint32_t kCmDepth64F = 64;

struct CmSize {
    int32_t width;
    int32_t height;
};

struct CmPoint {
    int32_t x;
    int32_t y;
};

struct CmRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct CmPoint2D32f {
    float x;
    float y;
};

enum CmTermType : int32_t {
    kCmTermIterations = 1,
    kCmTermAccuracy = 2,
    kCmTermBoth = 3,
};

struct CmTermCriteria {
    int32_t type;
    int32_t maxIterations;
    float epsilon;
};

// Matrix header. Type word: kCmMatMagic, kCmMatContinuous when rows follow each other
// without gaps, and the element type code in the low 5 bits.
inline constexpr int32_t kCmMatMagic = 0x42420000;
inline constexpr int32_t kCmMatMagicMask = static_cast<int32_t>(0xFFFF0000u);
inline constexpr int32_t kCmMatContinuous = 0x200;
inline constexpr int32_t kCmMatTypeMask = 0x1F;

struct CmMat {
    int32_t type;
    int32_t step;  // bytes from one row to the next; 0 for a single row
    int32_t* refcount;
    uint8_t* data;
    int32_t rows;
    int32_t cols;
};

// Image header; the first word is kCmImageHeaderSize.
inline constexpr int32_t kCmImageHeaderSize = 40;

struct _tagIPLIMAGE {
    int32_t headerSize;
    int32_t channels;
    uint32_t depth;
    int32_t reserved;  // kept 0
    int32_t width;
    int32_t height;
    int32_t imageSize;  // widthStep x height
    uint8_t* imageData;
    int32_t widthStep;  // row bytes rounded up to the header's alignment
    uint8_t* imageDataOrigin;
};

// A matrix or an image.
using CmArr = void;

inline int32_t CmFirstWord(const CmArr* arr) {
    int32_t word;
    std::memcpy(&word, arr, sizeof word);
    return word;
}
inline bool CmIsMat(const CmArr* arr) {
    return arr && (CmFirstWord(arr) & kCmMatMagicMask) == kCmMatMagic;
}
inline bool CmIsImage(const CmArr* arr) {
    return arr && CmFirstWord(arr) == kCmImageHeaderSize;
}

// Bytes of one element of the type code (all its channels).
int icmPixSize(int type);
// The type code's depth code for an image depth, or -1 for a depth without one.
int icmDepthToType(uint32_t depth);

}  // namespace murella
