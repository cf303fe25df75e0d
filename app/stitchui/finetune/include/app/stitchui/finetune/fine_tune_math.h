// The arithmetic of the fine-tune step: its zoom slider, the checks of the three point pairs
// before a re-stitch, and the flip between the markers' top-down rows and the engine's
// bottom-up rows.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "qim/imgc/image_control.h"

inline constexpr int32_t kZoomSliderMax = 2000;

// The zoom of a slider position (0 fit, 1000 actual size, 2000 double): with f the fit zoom, a
// photo larger than the view zooms f + p (1 - f) / 1000 below 1000 and p / 1000 from there; a
// photo smaller than the view in both directions zooms f + p f / 2000. Position 0 gives `fit`.
qim::ZoomDiv ZoomForSliderPosition(int32_t position, qim::ZoomDiv fit, bool fits);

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
