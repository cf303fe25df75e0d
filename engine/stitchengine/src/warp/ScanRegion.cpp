/*
 * Drops the old spans first, builds the new arrays in locals and hands them to the members only
 * once all three allocations have succeeded, so a failure leaves an empty region.
 */
#include "ScanRegion.h"

#include <new>

bool CScanRegion::Create(const tagRECT& rc) {
    m_pRowBuf.reset();
    m_pColBuf.reset();
    m_pAngleBuf.reset();
    m_rcBound = tagRECT{};
    // Zero width or height is accepted and gives zero-length arrays.
    const long width = static_cast<long>(rc.right) - rc.left;
    const long height = static_cast<long>(rc.bottom) - rc.top;
    if (width < 0 || height < 0) return false;
    std::unique_ptr<LineSegment[]> rows(new (std::nothrow) LineSegment[height]);
    std::unique_ptr<LineSegment[]> cols(new (std::nothrow) LineSegment[width]);
    std::unique_ptr<DLineSegment[]> angles(new (std::nothrow) DLineSegment[width]);
    if (!rows || !cols || !angles) return false;
    m_rcBound = rc;
    m_pRowBuf = std::move(rows);
    m_pColBuf = std::move(cols);
    m_pAngleBuf = std::move(angles);
    return true;
}
