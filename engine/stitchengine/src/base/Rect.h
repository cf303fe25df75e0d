// Rectangle arithmetic of the engine. Empty and inverted rectangles are kept
// as they are (never normalised): stages rely on the raw values.
#pragma once

#include "tessaro/tessaro.h"

int SetRectEmpty(tagRECT* r);
int SetRect(tagRECT* r, long left, long top, long right, long bottom);
int OffsetRect(tagRECT* r, long dx, long dy);
int IsRectEmpty(const tagRECT* r);
int PtInRect(const tagRECT* r, tagPOINT p);
int EqualRect(const tagRECT* a, const tagRECT* b);
// d receives the bounds even when they describe an empty or inverted rectangle.
int IntersectRect(tagRECT* d, const tagRECT* a, const tagRECT* b);
// Empty inputs are not skipped: (0,0,0,0) pulls the union out to the origin.
int UnionRect(tagRECT* d, const tagRECT* a, const tagRECT* b);
