/*
 * Implements rectangle arithmetic on half-open rectangles: left and top belong to the rectangle,
 * right and bottom do not. A rectangle is therefore empty when right <= left or bottom <= top, and
 * the intersection functions rely on that test to report whether any area is left.
 */
#include "app/shared/rect32.h"

#include <algorithm>

void Zov_SetRect(SRect32* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    *r = SRect32{left, top, right, bottom};
}

void Zov_SetRectEmpty(SRect32* r) {
    *r = SRect32{};
}

void Zov_CopyRect(SRect32* dst, const SRect32* src) {
    *dst = *src;
}

void Zov_OffsetRect(SRect32* r, int32_t dx, int32_t dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

void Zov_InflateRect(SRect32* r, int32_t dx, int32_t dy) {
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
}

void Zov_InsetRect(SRect32* r, int32_t dx, int32_t dy) {
    Zov_InflateRect(r, -dx, -dy);
}

int Zov_IsRectEmpty(const SRect32* r) {
    return (r->right <= r->left || r->bottom <= r->top) ? 1 : 0;
}

int Zov_EqualRect(const SRect32* a, const SRect32* b) {
    return *a == *b ? 1 : 0;
}

int Zov_PtInRect(const SRect32* r, POINT pt) {
    return (pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom) ? 1 : 0;
}

// MacPoint is passed on as horizontal, then vertical, to match POINT's x and y.
int Mac_PtInRect(const SRect32* r, MacPoint pt) {
    return Zov_PtInRect(r, POINT{pt.h, pt.v});
}

// Rectangles that do not meet leave an inverted result in out: 0..10 and 20..30 give left 20 and
// right 10.
int SectRect32(SRect32* out, const SRect32* a, const SRect32* b) {
    *out = SRect32{std::max(a->left, b->left), std::max(a->top, b->top),
                   std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    return Zov_IsRectEmpty(out) ? 0 : 1;
}

int Zov_IntersectRect(SRect32* dst, const SRect32* a, const SRect32* b) {
    if (!a || !b) return 0;
    // Working in a local lets dst be a or b, as HoldDispRect needs, and keeps an inverted result
    // from reaching the caller.
    SRect32 section;
    const int hasArea = SectRect32(&section, a, b);
    if (dst) *dst = hasArea ? section : SRect32{};
    return hasArea;
}

// An all-zero rectangle pulls the union to the origin: with 10, 10, 20, 20 it gives 0, 0, 20, 20.
void Zov_UnionRect(SRect32* dst, const SRect32* a, const SRect32* b) {
    *dst = SRect32{std::min(a->left, b->left), std::min(a->top, b->top),
                   std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
}

void Mac_Rect32ToRect(const SRect32* src, MacRect* dst) {
    // Values outside the 16-bit range wrap: 40000 becomes -25536.
    dst->top = static_cast<int16_t>(src->top);
    dst->left = static_cast<int16_t>(src->left);
    dst->bottom = static_cast<int16_t>(src->bottom);
    dst->right = static_cast<int16_t>(src->right);
}

void Mac_RectToRect32(const MacRect* src, SRect32* dst) {
    *dst = SRect32{src->left, src->top, src->right, src->bottom};
}
