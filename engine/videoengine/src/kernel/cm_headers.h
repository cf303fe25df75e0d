// Matrix and image headers and their pixel blocks.
//
// Functions that create something return null on a bad argument, a size above 2^30 bytes or
// no memory. All size arithmetic is 64-bit, so a huge request is refused, never wrapped.
// Matrix data are one block: a reference count, then the elements from the next multiple
// of 32 bytes. Image pixels are a block of their own, kept in imageDataOrigin.
#pragma once

#include "kernel/cm_types.h"

namespace murella {

// Passed as a step: the natural row length of the type and column count.
inline constexpr int32_t kCmAutoStep = 0x7FFFFFFF;

CmMat* cmCreateMatHeader(int rows, int cols, int type);
// Null when rows or columns are below 1, the type is not a valid code, or a given step is
// below the natural row length.
CmMat* cmInitMatHeader(CmMat* header, int rows, int cols, int type, void* data = nullptr,
                       int step = kCmAutoStep);
CmMat* cmCreateMat(int rows, int cols, int type);
// Drops the caller's reference to the data and frees the header; clears the pointer.
void cmReleaseMat(CmMat** matrix);
// Decrements the matrix's reference count, frees its data block at zero, and detaches the
// data in any case.
void cmDecRefData(CmArr* arr);

// Allocates the pixel block of a matrix or an image (releasing one it held).
// 0, -2 bad header, -3 no memory or too large.
int cmCreateData(CmArr* arr);
// Frees the pixel block of a matrix (through its count) or of an image.
void cmReleaseData(CmArr* arr);

// Row step: width x channels x bits rounded up to bytes, then to a multiple of `align`
// (4 or 8). Null for a size below 1, channels outside 1 to 4, an unknown depth or an
// image above 2^30 bytes.
_tagIPLIMAGE* cmInitImageHeader(_tagIPLIMAGE* header, CmSize size, uint32_t depth, int channels,
                                int align = 4);
_tagIPLIMAGE* cmCreateImageHeader(CmSize size, uint32_t depth, int channels);
_tagIPLIMAGE* cmCreateImage(CmSize size, uint32_t depth, int channels);
void cmReleaseImageHeader(_tagIPLIMAGE** image);
void cmReleaseImage(_tagIPLIMAGE** image);

// A matrix itself, or `header` filled as a view of an image's pixels; null for anything
// else or an image depth without an element type.
CmMat* cmGetMat(CmArr* arr, CmMat* header);
const CmMat* cmGetMat(const CmArr* arr, CmMat* header);
// Bytes from one row to the next, also for a single-row matrix (whose step is 0).
inline int32_t icmRowStep(const CmMat& m) {
    return m.step ? m.step : m.cols * icmPixSize(m.type);
}
// (columns, rows) or (width, height); (0, 0) for anything else.
CmSize cmGetSize(const CmArr* arr);

}  // namespace murella
