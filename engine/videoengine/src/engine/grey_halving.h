// Halving of 24-bit rows to grey on the processor's byte shuffles, eight output pixels at a time.
#pragma once

#include <cstdint>

// Output pixels [0, n) of a row halved from input rows `top` and `bottom` (blue, green, red
// bytes), n the largest multiple of 8 up to `width`: each colour (2 + the sum of its 2 x 2 block)
// >> 2, then CM_Grey of those into `grey`, and the pixels whose colours are all 7 or less added
// to `dark`. Returns n; 0 where the processor has no such shuffles.
long GreyHalving(const uint8_t* top, const uint8_t* bottom, long width, uint8_t* grey,
                 uint64_t& dark);
