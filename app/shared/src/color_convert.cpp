/*
 * Converts between packed 32-bit colours, red in the lowest byte, and records of three 16-bit
 * channels that carry each 8-bit value in their high byte.
 */
#include "app/shared/color_convert.h"

void RGB2RGBColor(uint32_t colour, RGBColor* out) {
    out->red = static_cast<uint16_t>((colour & 0xFF) << 8);
    out->green = static_cast<uint16_t>(((colour >> 8) & 0xFF) << 8);
    out->blue = static_cast<uint16_t>(((colour >> 16) & 0xFF) << 8);
}

uint32_t RGBColor2RGB(const RGBColor& colour) {
    return (uint32_t{colour.red} >> 8) | ((uint32_t{colour.green} >> 8) << 8) |
           ((uint32_t{colour.blue} >> 8) << 16);
}

// Swaps bytes 0 and 2 and clears the top byte: 0xFF112233 becomes 0x00332211.
uint32_t BgrToRgb(uint32_t colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
