// The rectangle layouts of OpenCV's upright stump features that both table converters map,
// told apart once; each converter turns a layout into its own table feature and sign.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "opencv_cascade.h"

namespace facecascade {

// A rectangle as the tables store it: x, y, width, height, one byte each.
std::array<uint8_t, 4> RectBytes(const HaarRect& r);

// Whether the feature is upright with every rectangle inside the width x height window; why
// names the fault otherwise.
bool UprightInWindow(const HaarFeature& feature, int width, int height, std::string& why);

// An edge: a whole (weight w) and one of its halves (weight -2w). 1 when the half is the first
// (upper or left) one, 2 when it is the second, 0 for another layout.
int EdgeHalf(const HaarRect& whole, const HaarRect& half);

// Three bands: a whole (weight w) and one of its thirds (weight -3w). Table type 2 for the
// middle third, 5 for an outer one, 0 for another layout.
int BandType(const HaarRect& whole, const HaarRect& band);

// A 2 x 2 diagonal: a whole (weight w) and two opposite quarters (weight -2w each). The
// quarters' places (0 upper left, 1 upper right, 2 lower left, 3 lower right), or -1 for another
// layout.
struct DiagonalQuarters {
  int first = -1, second = -1;
};
DiagonalQuarters DiagonalOf(const HaarRect& whole, const HaarRect& q1, const HaarRect& q2);

}  // namespace facecascade
