// The zoom of the steps that show a picture with a zoom slider (result view, edit, manual seam,
// fine-tune): slider position 0 fits the picture into the control's preview area, 1000 is
// actual size, kZoomSliderMax the end. Zooms are {zoom x 1000 truncated, 1000}.
#pragma once

#include <cstdint>

#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

inline constexpr int32_t kZoomSliderMax = 2000;

// The zoom that fits `picture` into `control`'s preview area; `fits` tells whether the picture
// is smaller than that area in both directions.
qim::ZoomDiv FitZoom(const qim::ImageControl& control, const qim::Picture& picture, bool& fits);

// The zoom of a slider position (clamped to 0..kZoomSliderMax): with f the fit zoom, a picture
// larger than the view zooms f + p (1 - f) / 1000 below 1000 and p / 1000 from there; a picture
// smaller than the view in both directions zooms f + p f / 2000. Position 0 gives `fit`.
qim::ZoomDiv ZoomForSliderPosition(int32_t position, qim::ZoomDiv fit, bool fits);

// Shows `control` at `zoom`, the zoom of slider position `position`: position 0 is the
// control's fit mode, except that fitting never enlarges, so a picture that fits is zoomed
// to its fit zoom instead. A zero denominator leaves the zoom as it is.
void ShowSliderZoom(qim::ImageControl& control, int32_t position, qim::ZoomDiv zoom, bool fits);
