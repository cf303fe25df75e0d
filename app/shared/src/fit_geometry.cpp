/*
 * Computes display geometry: sizes that fit inside or cover a box, a source rectangle carried over
 * to a scaled image, a rectangle held inside a bound, and the bounds of a rotated rectangle. The
 * fitting functions keep proportions by applying one ratio to both sides. GetZoomRect first
 * settles the length of each side and then lets PlaceSpan position it, one axis at a time.
 */
#include "app/shared/fit_geometry.h"

#include "app/shared/rect32.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds half up by adding 0.5 and truncating, as every caller expects.
int32_t roundHalfUp(double v) {
    return static_cast<int32_t>(v + 0.5);
}

void scaleBy(int32_t* width, int32_t* height, double s) {
    *width = roundHalfUp(*width * s);
    *height = roundHalfUp(*height * s);
}

// One side of a zoom rectangle: [first, end) of a side `size` long.
struct Span {
    int32_t first, end;
};

// `length` from `first`, moved flush with the end of the side when the source was (flush stays
// flush), then moved inside the side when `keepInside`.
Span PlaceSpan(int32_t first, int32_t length, int32_t size, bool flushEnd, bool keepInside) {
    Span span{first, first + length};
    if (flushEnd) span = {size - length, size};
    // When GetZoomRect asks for keepInside it has already capped the length at the side, so at
    // most one of these two shifts applies.
    if (keepInside && span.first < 0) span = {0, length};
    if (keepInside && span.end > size) span = {size - length, size};
    return span;
}

}  // namespace

// Largest size with the proportions of width x height inside the box, rounded down: 4000 x 3000 in
// 200 x 100 gives 133 x 100. Any side below 1 gives 0 x 0.
void GetFitInSize(const int32_t& boxWidth, const int32_t& boxHeight, const int32_t& width,
                  const int32_t& height, int32_t& outWidth, int32_t& outHeight) {
    if (boxWidth < 1 || boxHeight < 1 || width < 1 || height < 1) {
        outWidth = outHeight = 0;
        return;
    }
    // 64-bit products: panoramas times box sizes overflow 32 bits.
    const int64_t bw = boxWidth, bh = boxHeight, w = width, h = height;
    int64_t fitWidth, fitHeight;
    // Compares bw / w with bh / h by cross-multiplying, which avoids fractions; the smaller ratio
    // decides which side fills the box.
    if (bw * h < w * bh) {
        fitWidth = bw;
        fitHeight = bw * h / w;
    } else {
        fitWidth = bh * w / h;
        fitHeight = bh;
    }
    // Keeps very long pictures visible: 10000 x 10 in 100 x 100 would otherwise get height 0.
    outWidth = static_cast<int32_t>(std::max<int64_t>(fitWidth, 1));
    outHeight = static_cast<int32_t>(std::max<int64_t>(fitHeight, 1));
}

// Scales in place by the smaller ratio, enlarging too when the box is larger. A zero side returns
// 0.0 and leaves both values alone.
double TLFitIn(int32_t* width, int32_t* height, int32_t boxWidth, int32_t boxHeight) {
    if (*width == 0 || *height == 0) return 0.0;
    const double s =
        std::min(static_cast<double>(boxWidth) / *width, static_cast<double>(boxHeight) / *height);
    scaleBy(width, height, s);
    return s;
}

// Scales by the greater ratio, so the result covers the box: 400 x 300 over 200 x 200 has ratios
// 0.5 and 0.667 and becomes 267 x 200.
double TLFitOut(int32_t* width, int32_t* height, int32_t boxWidth, int32_t boxHeight,
                bool allowEnlarge) {
    if (*width == 0 || *height == 0) return 0.0;
    const double s =
        std::max(static_cast<double>(boxWidth) / *width, static_cast<double>(boxHeight) / *height);
    if (s >= 1.0 && !allowEnlarge) return 1.0;
    scaleBy(width, height, s);
    return s;
}

int GetZoomRect(const SIZE& srcSize, const SRect32& srcRect, const SIZE& dstSize, SRect32& dstRect,
                bool keepSize) {
    if (Zov_IsRectEmpty(&srcRect)) {
        dstRect = SRect32{};
        return 1;
    }
    if (srcSize.cx == 0) return 0;
    // The ratio of the widths serves both axes; the heights only matter for the full-size case,
    // the caps and the placement below.
    const double r = static_cast<double>(dstSize.cx) / srcSize.cx;
    const int32_t srcWidth = srcRect.right - srcRect.left;
    const int32_t srcHeight = srcRect.bottom - srcRect.top;

    int32_t left = roundHalfUp(srcRect.left * r);
    int32_t top = roundHalfUp(srcRect.top * r);
    int32_t width, height;
    // A source as large as the whole image takes the exact destination size, since scaling its
    // height by the width ratio could miss it by rounding.
    if (srcWidth == srcSize.cx && srcHeight == srcSize.cy) {
        width = dstSize.cx;
        height = dstSize.cy;
    } else if (keepSize) {
        width = roundHalfUp(srcWidth * r);
        height = roundHalfUp(srcHeight * r);
    } else {
        // Rounding the edges keeps neighbouring rectangles joined, but the size then depends on
        // position: at r = 0.5, [0, 3) becomes 2 wide and [1, 4) becomes 1 wide. With keepSize
        // both are 2 wide.
        width = roundHalfUp(srcRect.right * r) - left;
        height = roundHalfUp(srcRect.bottom * r) - top;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width > dstSize.cx && srcWidth <= srcSize.cx) width = dstSize.cx;
    if (height > dstSize.cy && srcHeight <= srcSize.cy) height = dstSize.cy;

    // A source that sticks out of its image keeps its overhang in the result instead of being
    // pushed inside.
    const bool reachesOutside = srcRect.left < 0 || srcRect.top < 0 || srcRect.right > srcSize.cx ||
                                srcRect.bottom > srcSize.cy;
    const Span across =
        PlaceSpan(left, width, dstSize.cx, srcRect.right == srcSize.cx, !reachesOutside);
    const Span down =
        PlaceSpan(top, height, dstSize.cy, srcRect.bottom == srcSize.cy, !reachesOutside);
    dstRect = SRect32{across.first, down.first, across.end, down.end};
    return 1;
}

int HoldDispRect(SRect32* rect, const SRect32* bound) {
    if (!rect || !bound) return 0;
    // Right and bottom are corrected before left and top, so a rectangle larger than the bound
    // ends up aligned with its left and top, and the intersection trims the rest. With bound
    // 0..100, 50..200 moves to -50..100, then to 0..150, and is cut to 0..100.
    if (rect->right > bound->right) Zov_OffsetRect(rect, bound->right - rect->right, 0);
    if (rect->left < bound->left) Zov_OffsetRect(rect, bound->left - rect->left, 0);
    if (rect->bottom > bound->bottom) Zov_OffsetRect(rect, 0, bound->bottom - rect->bottom);
    if (rect->top < bound->top) Zov_OffsetRect(rect, 0, bound->top - rect->top);
    return Zov_IntersectRect(rect, rect, bound);
}

// Rotates the four corners about the centre, which is cut to whole pixels, and returns their
// bounding box. Positive angles turn clockwise on screen, y growing downwards.
void GetRotateRect(SRect32 rect, double angleDegrees, SRect32* out) {
    const double radians = angleDegrees * 3.14159265358 / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const int32_t cx = static_cast<int32_t>((int64_t{rect.left} + rect.right) / 2);
    const int32_t cy = static_cast<int32_t>((int64_t{rect.top} + rect.bottom) / 2);
    const POINT corners[4] = {{rect.left, rect.top},
                              {rect.right, rect.top},
                              {rect.right, rect.bottom},
                              {rect.left, rect.bottom}};
    // Starts inverted, so the first corner replaces all four limits.
    SRect32 bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const POINT& p : corners) {
        const double dx = p.x - cx;
        const double dy = p.y - cy;
        const auto x = static_cast<int32_t>(dx * c - dy * s + cx + 0.5);
        const auto y = static_cast<int32_t>(dx * s + dy * c + cy + 0.5);
        bounds.left = std::min(bounds.left, x);
        bounds.top = std::min(bounds.top, y);
        bounds.right = std::max(bounds.right, x);
        bounds.bottom = std::max(bounds.bottom, y);
    }
    *out = bounds;
}
