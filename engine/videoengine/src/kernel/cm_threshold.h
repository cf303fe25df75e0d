// Threshold of 32-bit signed values: values above the threshold stay, all others become 0.
#pragma once

#include <cstdint>

#include "kernel/cm_types.h"

namespace murella {

// Source and destination (matrices or images, the same one allowed) must have the same
// depth (-108), channel count (-104) and size (-105); the depth must be 32-bit signed
// (-108). Rows without gaps in both are processed as one row. 0; -2 null or bad header.
int cmThreshold(const CmArr* src, CmArr* dst, int32_t threshold);

// roi.width values per row (all channels), steps in bytes.
int icmThresh_32s_C1R(const int32_t* src, int srcStep, int32_t* dst, int dstStep, CmSize roi,
                      int32_t threshold);

}  // namespace murella
