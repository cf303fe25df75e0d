// Face normalisation by the eyes: a warp that puts the two eye centres of an upright grey crop on
// fixed points of the work image (Q15 fixed point), and a log contrast normalisation.
//
// Geometry is computed in 64-bit integers: the same values as 32-bit arithmetic wherever that
// does not overflow, and defined where it would.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"
#include "tracking/work_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Destination eye distance and eye row of the warp.
enum { kZfEyeDistance = 34, kZfEyeRow = 18 };

typedef struct ZfPoint {
  int32_t x, y;
} ZfPoint;

// Rotates and scales the source so that (x1, y1), the eye on the face's left, lands on
// ((dw - 34) / 2, 18) and (x2, y2) 34 pixels to its right. Destination pixels whose four source
// neighbours do not all exist are 255. When outPoint is given it receives the destination position
// of (x3, y3). 0; 4 when the row tables cannot be allocated (destination unchanged); 2 when the
// eyes are less than 2 pixels apart (no warp exists; destination unchanged).
int32_t rotate_resize_crop(MHandle pool, const uint8_t* source, int32_t sw, int32_t sh, int32_t sourcePitch,
                           uint8_t* destination, int32_t dw, int32_t dh, int32_t destinationPitch, int32_t x1,
                           int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, ZfPoint* outPoint);

// Writes each destination row j from firstColumn[j] to lastColumn[j] by bilinear sampling from
// source position (X0 + i Cx + j Sx, Y0 - i Sx + j Cx) in Q15; other pixels keep their value.
void SetDstImg(const uint8_t* source, int32_t sourcePitch, int32_t sh, uint8_t* destination, int32_t destinationPitch,
               int32_t dh, const int32_t* firstColumn, const int32_t* lastColumn, int32_t Cx, int32_t Sx, int32_t X0,
               int32_t Y0);

// The bilinear sample of SetDstImg at Q15 position (x, y); sh is not read.
uint8_t interpArea(const uint8_t* source, int32_t sourcePitch, int32_t sh, int32_t x, int32_t y);
// First column 1..lastColumn of a row whose source position is inside, else lastColumn + 1; (x, y)
// is the Q15 source position of the row's column 0.
int32_t FindStartX(int32_t x, int32_t y, int32_t Cx, int32_t Sx, int32_t lastColumn, int32_t sw, int32_t sh);
// Last column from dw - 2 down to firstColumn whose source position is inside, else
// firstColumn - 1; (x, y) is the Q15 source position of the row's column dw - 1.
int32_t FindEndX(int32_t x, int32_t y, int32_t Cx, int32_t Sx, int32_t firstColumn, int32_t dw, int32_t sw, int32_t sh);

// In place on an 8-bit image: 128 +- |40 ln(p + 1) - mean| x sqrt(40 / deviation), rounded half
// up and saturated. An image whose log values are all equal becomes 128 everywhere. 0; 4 when the
// float buffers cannot be allocated (image unchanged).
int32_t LogNorm(WorkImage* image, MHandle pool);

#ifdef __cplusplus
}
#endif
