// Plain detectors on the HSL copy of a picture (hue, saturation, lightness bytes; rows
// ((W x 24 + 31) / 32) x 4 bytes long): the backlight detector with its orientation finder, and the
// green detector.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

// Whether the dark cells of a 7 x 10 cell grid gather at the bottom or top edge of a much brighter
// picture. 0 (backlit written), 2 (pool allocation failed) or 0x2004 (W < 10 or H < 7).
uint32_t BacklitDetectorOnHSL(MHandle pool, int32_t height, int32_t width, const uint8_t* hsl, int32_t topDown,
                              uint32_t* backlit);
// 0 upright, 1 or 2 lying on one side or the other.
void GetBacklitOrientation(int32_t height, int32_t width, const uint8_t* hsl, int32_t topDown, int32_t meanLightness,
                           uint8_t* orientation);
// Whether a large share of the picture is textured green.
void GreenDetector(MHandle pool, int32_t height, int32_t width, const uint8_t* hsl, uint8_t* green);

#ifdef __cplusplus
}
#endif
