// Where the smile engine looks in a face: the mouth part of the face rectangle, and how a window
// of the 72 x 57 working image maps back into picture pixels. The training sample cutter uses
// the same rule, so the tables learn the regions the engine sees.
#pragma once

#include <cstdint>

#include "cascade/window_grouping.h"
#include "conversion/engine_input.h"

namespace zssd {

constexpr int32_t kWorkWidth = 72, kWorkHeight = 57;

struct MouthRegion {
  int32_t X, Y, RW, RH;
};

// The lower four fifths of an upright face (from a fifth down when the face nearly touches the
// picture's bottom, else from three tenths); the same turned for faces on their side (2: top of
// the head toward the left edge, 3: toward the right). May reach one row or column past the
// picture, which the conversion reads as its last.
MouthRegion MouthRegionOf(const FaceRect16& face, int32_t orient, int32_t pictureWidth, int32_t pictureHeight);

// A working-image window {x, y, width, height} of the region, in picture pixels.
FaceRect16 SmileRectInPicture(const MouthRegion& region, const lutcascade::WindowRect& window, int32_t orient);

}  // namespace zssd
