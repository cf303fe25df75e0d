// The arithmetic of the fine-tune step: the checks of the three point pairs before a re-stitch,
// and the flip between the markers' top-down rows and the engine's bottom-up rows.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"

// The three points lie on one line: the two shorter sides together exceed the longest by at
// most one pixel.
bool IsCoLine(const POINT p[3]);
// A side of the two triangles differs in length by more than 200 pixels (lengths truncated).
bool IsPositionOffsetTooFar(const POINT a[3], const POINT b[3]);

// Marker points (top-down, per photo) to the engine's pairs (bottom-up, first photo first) and
// back. `horizontal`: photo 1 is the pair's first; otherwise photo 2 is. The flip subtracts from
// the height itself, not from height - 1.
void MarkersToPairs(const POINT marks1[3], const POINT marks2[3], int32_t height1, int32_t height2, bool horizontal,
                    POINT pairs[6]);
void PairsToMarkers(const POINT pairs[6], int32_t height1, int32_t height2, bool horizontal, POINT marks1[3],
                    POINT marks2[3]);
