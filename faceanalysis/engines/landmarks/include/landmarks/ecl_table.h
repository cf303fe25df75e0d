// Writing a landmark cascade table (ecl_cascade.h) from stages and features, as the converter,
// the trainer and the tests make them.
#pragma once

#include <cstdint>
#include <vector>

#include "cascade/lut_table.h"

namespace eclcascade {

// The table words. Stage thresholds are written as given: the loader subtracts 358.
std::vector<int32_t> BuildEclTable(int32_t windowWidth, int32_t windowHeight,
                                   const std::vector<lutcascade::TableStage>& stages);

}  // namespace eclcascade
