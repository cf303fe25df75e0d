// Where the blink engine looks in a face: the two halves of the eye band (the second searched
// mirrored, so one open-eye table serves both eyes), and how a working-image window maps back
// into picture pixels. The training sample cutter uses the same rule, so the table learns the
// areas the engine sees.
#pragma once

#include <cstdint>

#include "cascade/window_grouping.h"
#include "conversion/engine_input.h"

namespace zsbd {

constexpr int32_t kWorkWidth = 72, kWorkHeight = 65;

struct EyeArea {
  int32_t X, Y, RW, RH;
};

// Area A (second false) or B of a face whose extent is right - left by bottom - top; for faces
// on their side (2: top of the head toward the left edge, 3: toward the right) the same band
// turned.
EyeArea EyeAreaOf(const FaceRect16& face, int32_t orient, bool second);

// A working-image window {x, y, width, height} of the area, in picture pixels; B's windows come
// from the mirrored conversion.
FaceRect16 EyeBoxInPicture(const EyeArea& area, const lutcascade::WindowRect& window, int32_t orient, bool second);

// Where the eye search looks at scale s (0 to 5, factor 1.15^(s + 3)) of the working image: the
// table's window times the factor, the step (the factor, at least 2) and the rows and columns of
// window positions.
struct ScanGrid {
  double step;
  int32_t width, height, rows, columns;
};
ScanGrid EyeScanGrid(int32_t windowWidth, int32_t windowHeight, int32_t s);

}  // namespace zsbd
