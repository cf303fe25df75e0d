// The zoom of the slider positions.
#include "app/shell/workflow/slider_zoom.h"

#include <gtest/gtest.h>

namespace {

// Covers the fit, both sides of actual size, and the clamp: 2600 is cut to 2000 before the zoom is
// worked out.
TEST(SliderZoomTest, SliderPositionsGiveZooms) {
  struct Case {
    const char* what;
    int32_t position;
    qim::ZoomDiv fit;
    bool fits;
    qim::ZoomDiv zoom;
  };
  // `fits` picks the formula: position 1000 is actual size for the larger picture, but 2 + 1000 x
  // 2 / 2000 = 3 for the smaller one.
  const Case cases[] = {
      {"larger picture, fit", 0, {250, 1000}, false, {250, 1000}},
      {"larger picture, below actual size", 500, {250, 1000}, false, {625, 1000}},
      {"larger picture, actual size", 1000, {250, 1000}, false, {1000, 1000}},
      {"larger picture, beyond", 1500, {250, 1000}, false, {1500, 1000}},
      {"smaller picture, fit enlarges", 0, {2000, 1000}, true, {2000, 1000}},
      {"smaller picture, half way", 1000, {2000, 1000}, true, {3000, 1000}},
      {"smaller picture, the end", 2000, {2000, 1000}, true, {4000, 1000}},
      {"beyond the end is the end", 2600, {250, 1000}, false, {2000, 1000}},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoomForSliderPosition(c.position, c.fit, c.fits), c.zoom) << c.what;
}

}  // namespace
