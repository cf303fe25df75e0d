/*
 * Turns slider positions into zooms and shows them on an image control. FitZoom finds the zoom at
 * which the picture fits, ZoomForSliderPosition starts from that fit, and ShowSliderZoom applies
 * the outcome.
 */
#include "app/shell/workflow/slider_zoom.h"

#include <algorithm>

#include "app/shared/fit_geometry.h"

qim::ZoomDiv FitZoom(const qim::ImageControl& control, const qim::Picture& picture, bool& fits) {
  const qim::Rect area = control.GetPreviewRect();
  const int32_t usableWidth = area.right - area.left, usableHeight = area.bottom - area.top;
  int32_t width = picture.Width(), height = picture.Height();
  fits = width < usableWidth && height < usableHeight;
  const double fit = TLFitIn(&width, &height, usableWidth, usableHeight);
  return {int32_t(fit * 1000), 1000};
}

qim::ZoomDiv ZoomForSliderPosition(int32_t position, qim::ZoomDiv fit, bool fits) {
  position = std::clamp(position, 0, kZoomSliderMax);
  if (position == 0 || fit.denominator == 0) return fit;
  const double f = double(fit.numerator) / fit.denominator;
  double z;
  // A picture that fits runs from the fit to twice the fit; a larger one reaches actual size at
  // 1000. With a fit of 0.25, position 500 gives 0.25 + 500 x 0.75 / 1000 = 0.625.
  if (fits)
    z = f + position * f / 2000;
  else if (position < 1000)
    z = f + position * (1 - f) / 1000;
  else
    return {position, 1000};
  return {int32_t(z * 1000), 1000};
}

void ShowSliderZoom(qim::ImageControl& control, int32_t position, qim::ZoomDiv zoom, bool fits) {
  if (position == 0) {
    control.Fit(true);
    // A larger picture stays in the control's fit mode; one that fits goes on to the explicit
    // zoom.
    if (!fits) return;
  }
  if (zoom.denominator == 0) return;
  control.Fit(false);
  control.ApplyZoom({0, zoom.numerator, zoom.denominator});
}
