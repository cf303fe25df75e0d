// The face rectangle every face engine takes and gives: inclusive pixel coordinates. One
// definition, so a caller of several engines can include all their headers.
#pragma once

#include <stdint.h>

typedef struct FaceRect16 {
  int32_t left, top, right, bottom;
} FaceRect16;
