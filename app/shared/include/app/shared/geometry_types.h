// Rectangles, points and sizes of the user-interface code, and the classic
// 16-bit screen records they are converted to and from.
#pragma once

#include <cstdint>

// left, top, right, bottom; empty when right <= left or bottom <= top; a point
// is inside when left <= x < right and top <= y < bottom.
struct SRect32 {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const SRect32&, const SRect32&) = default;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// The old screen rectangle: top, left, bottom, right, 16-bit each.
struct MacRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    friend bool operator==(const MacRect&, const MacRect&) = default;
};

// The old screen point: vertical, then horizontal.
struct MacPoint {
    int16_t v = 0;
    int16_t h = 0;
    friend bool operator==(const MacPoint&, const MacPoint&) = default;
};

// 16-bit colour components.
struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    friend bool operator==(const RGBColor&, const RGBColor&) = default;
};
