// Fitting sizes into boxes and mapping display rectangles between scales.
#pragma once

#include "app/shared/geometry_types.h"

// The largest size of the aspect width:height inside the box, each side at
// least 1; (0, 0) when any input is below 1.
void GetFitInSize(const int32_t& boxWidth, const int32_t& boxHeight, const int32_t& width,
                  const int32_t& height, int32_t& outWidth, int32_t& outHeight);

// Scales (*width, *height) by min(boxWidth / width, boxHeight / height),
// enlarging as well as reducing, and returns the scale; 0 with nothing
// changed when a side is 0.
double TLFitIn(int32_t* width, int32_t* height, int32_t boxWidth, int32_t boxHeight);

// Scales by max(boxWidth / width, boxHeight / height) so the size covers the
// box; without allowEnlarge a scale of 1 or more leaves the size alone and
// returns 1.0. 0 when a side is 0.
double TLFitOut(int32_t* width, int32_t* height, int32_t boxWidth, int32_t boxHeight,
                bool allowEnlarge);

// Maps srcRect from a picture of srcSize to one of dstSize (one ratio, taken
// from the widths, for both axes). 0 only when srcSize.cx is 0.
int GetZoomRect(const SIZE& srcSize, const SRect32& srcRect, const SIZE& dstSize, SRect32& dstRect,
                bool keepSize);

// Moves *rect inside *bound (a rectangle larger than the bound ends aligned to
// its left and top), then clips it to the bound. 1 when the result is not
// empty; 0 with *rect cleared when it is, or when an argument is null.
int HoldDispRect(SRect32* rect, const SRect32* bound);

// Bounding rectangle of rect turned by angleDegrees about its centre.
void GetRotateRect(SRect32 rect, double angleDegrees, SRect32* out);
