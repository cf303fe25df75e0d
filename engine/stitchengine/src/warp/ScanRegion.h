// CScanRegion: the footprint of one image on the canvas: its bounding
// rectangle and, for every canvas row and column inside it, the covered span.
// Views are indexed by absolute canvas coordinates.
#pragma once

#include <memory>

#include "tessaro/tessaro.h"

struct LineSegment {
    static constexpr long kEmptyMin = 2147483647;
    long m_lMin = kEmptyMin;  // empty while m_lMin > m_lMax
    long m_lMax = -kEmptyMin;
    bool IsEmpty() const { return m_lMin > m_lMax; }
};

// Closure-compensation angles at the two ends of a column span (360 rows).
struct DLineSegment {
    double m_dMin = 0;
    double m_dMax = 0;
};

class CScanRegion {
public:
    // Sizes the spans for rc, every span empty and every angle 0; false when
    // rc is inverted or memory is short (the region is then left empty).
    bool Create(const tagRECT& rc);

    const LineSegment& RowSpan(long y) const { return m_pRowBuf[y - m_rcBound.top]; }
    LineSegment& RowSpan(long y) { return m_pRowBuf[y - m_rcBound.top]; }
    const LineSegment& ColSpan(long x) const { return m_pColBuf[x - m_rcBound.left]; }
    LineSegment& ColSpan(long x) { return m_pColBuf[x - m_rcBound.left]; }
    const DLineSegment& ColAngle(long x) const { return m_pAngleBuf[x - m_rcBound.left]; }
    DLineSegment& ColAngle(long x) { return m_pAngleBuf[x - m_rcBound.left]; }

    tagRECT m_rcBound{};
    std::unique_ptr<LineSegment[]> m_pRowBuf;
    std::unique_ptr<LineSegment[]> m_pColBuf;
    std::unique_ptr<DLineSegment[]> m_pAngleBuf;
};
