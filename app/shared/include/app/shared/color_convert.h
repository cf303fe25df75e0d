// Colour values (0x00BBGGRR: red in the low byte) and 16-bit RGBColor records.
#pragma once

#include "app/shared/geometry_types.h"

#include <cstdint>

void RGB2RGBColor(uint32_t colour, RGBColor* out);
uint32_t RGBColor2RGB(const RGBColor& colour);
// 0x00BBGGRR as the toolkit's 0x00RRGGBB (layer fills).
uint32_t BgrToRgb(uint32_t colour);
