/*
 * Computes on rectangles whose right and bottom edges lie outside them, so a width is right minus
 * left. The functions return 1 or 0, and a null rectangle gives 0, except in IsRectEmpty, where it
 * counts as empty.
 */
#include "Rect.h"

#include <algorithm>

int SetRectEmpty(tagRECT* r) {
    if (!r) return 0;
    *r = tagRECT{0, 0, 0, 0};
    return 1;
}

int SetRect(tagRECT* r, long left, long top, long right, long bottom) {
    if (!r) return 0;
    r->left = static_cast<int32_t>(left);
    r->top = static_cast<int32_t>(top);
    r->right = static_cast<int32_t>(right);
    r->bottom = static_cast<int32_t>(bottom);
    return 1;
}

int OffsetRect(tagRECT* r, long dx, long dy) {
    if (!r) return 0;
    r->left = static_cast<int32_t>(r->left + dx);
    r->right = static_cast<int32_t>(r->right + dx);
    r->top = static_cast<int32_t>(r->top + dy);
    r->bottom = static_cast<int32_t>(r->bottom + dy);
    return 1;
}

int IsRectEmpty(const tagRECT* r) {
    return !r || r->left >= r->right || r->top >= r->bottom;
}

// Half-open test: with left 0 and right 10, x = 9 is inside and x = 10 is not.
int PtInRect(const tagRECT* r, tagPOINT p) {
    return r && r->left <= p.x && p.x < r->right && r->top <= p.y && p.y < r->bottom;
}

int EqualRect(const tagRECT* a, const tagRECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

// The bounds are built in a local first, so d may be a or b. Spans 0..10 and 20..30 store the
// inverted 20..10 and return 0.
int IntersectRect(tagRECT* d, const tagRECT* a, const tagRECT* b) {
    if (!a || !b) return 0;
    const tagRECT r{std::max(a->left, b->left), std::max(a->top, b->top),
                    std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (d) *d = r;
    return r.left < r.right && r.top < r.bottom;
}

int UnionRect(tagRECT* d, const tagRECT* a, const tagRECT* b) {
    if (!a || !b) return 0;
    const tagRECT r{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    if (d) *d = r;
    return r.left < r.right && r.top < r.bottom;
}
