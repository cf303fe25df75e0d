// Rectangle primitives on SRect32 and conversions to the 16-bit records.
// Pointers must be valid unless a function says otherwise.
#pragma once

#include "app/shared/geometry_types.h"

void Zov_SetRect(SRect32* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
void Zov_SetRectEmpty(SRect32* r);
void Zov_CopyRect(SRect32* dst, const SRect32* src);
void Zov_OffsetRect(SRect32* r, int32_t dx, int32_t dy);
// Grows by dx on the left and right and by dy on the top and bottom.
void Zov_InflateRect(SRect32* r, int32_t dx, int32_t dy);
void Zov_InsetRect(SRect32* r, int32_t dx, int32_t dy);
int Zov_IsRectEmpty(const SRect32* r);
int Zov_EqualRect(const SRect32* a, const SRect32* b);
int Zov_PtInRect(const SRect32* r, POINT pt);
int Mac_PtInRect(const SRect32* r, MacPoint pt);
// 1 and the intersection in dst when it is not empty; otherwise 0 and dst
// cleared. Null a or b gives 0 without writing; dst may be null.
int Zov_IntersectRect(SRect32* dst, const SRect32* a, const SRect32* b);
// Least left and top, greatest right and bottom; empty rectangles count too.
void Zov_UnionRect(SRect32* dst, const SRect32* a, const SRect32* b);
// out = the intersection, written even when empty; 1 when it has area.
int SectRect32(SRect32* out, const SRect32* a, const SRect32* b);

// Each value cut to 16 bits.
void Mac_Rect32ToRect(const SRect32* src, MacRect* dst);
void Mac_RectToRect32(const MacRect* src, SRect32* dst);
