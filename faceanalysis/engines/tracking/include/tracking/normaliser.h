// The contrast normaliser of a window: 2^28 over the square root of V = A x Q - S x S, where A
// is the window's pixel count and S, Q its sum and squared sum. Integer only: a table of square
// roots for V below 2^31, a digit-by-digit root above.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// floor(16 x sqrt(i)) for i = 0..255.
extern const uint8_t zfSquareRootTable[256];

#ifdef __cplusplus
}
#endif

namespace zf {

// floor(sqrt(v)), two bits a step over the 64 bits.
uint32_t DigitSquareRoot(uint64_t v);

// 0 for V of 0 or less (a flat window).
int32_t NormaliserFromVariance(int64_t v);

}  // namespace zf
