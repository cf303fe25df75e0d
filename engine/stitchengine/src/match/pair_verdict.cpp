/*
 * Judges a pair by tests in a fixed order, the first failure deciding the verdict: inlier count,
 * spread, then the overlap implied by the mean offset.
 */
#include "pair_verdict.h"

#include <algorithm>
#include <cstdlib>

namespace tessaro {

PairVerdict JudgePair(const PairMatches& m) {
    // The count test comes first because inliers[0] and the later division need at least one twin.
    // With 36 candidates and share 0.3 the limit is 18.8, so 19 inliers pass.
    if (m.inlierCount <= 0 ||
        static_cast<double>(m.inlierCount) <=
            kChanceInliers + m.chanceShare * static_cast<double>(m.candidates))
        return PairVerdict::kTooFewInliers;

    long minX = m.inliers[0].m_ptOther.x, maxX = minX;
    long minY = m.inliers[0].m_ptOther.y, maxY = minY;
    long along = 0;
    for (long k = 0; k < m.inlierCount; ++k) {
        const PointTwin& t = m.inliers[k];
        minX = std::min<long>(minX, t.m_ptOther.x);
        maxX = std::max<long>(maxX, t.m_ptOther.x);
        minY = std::min<long>(minY, t.m_ptOther.y);
        maxY = std::max<long>(maxY, t.m_ptOther.y);
        along += m.bRight ? t.m_ptThis.x - t.m_ptOther.x : t.m_ptThis.y - t.m_ptOther.y;
    }
    // At least 1, so an empty rectangle still demands a nonzero span.
    const long width = std::max<long>(m.searched.right - m.searched.left, 1);
    const long height = std::max<long>(m.searched.bottom - m.searched.top, 1);
    if (static_cast<double>(maxX - minX) < kMinSpan * static_cast<double>(width) ||
        static_cast<double>(maxY - minY) < kMinSpan * static_cast<double>(height))
        return PairVerdict::kClustered;

    // The second photo lies `offset` pixels along the pair from the first.
    const long offset = std::labs(along / m.inlierCount);
    // With extent 1000, an offset of 960 leaves 40, under the required 50.
    if (m.firstExtent <= 0 || static_cast<double>(m.firstExtent - offset) <
                                  kMinOverlapShare * static_cast<double>(m.firstExtent))
        return PairVerdict::kNoOverlap;
    return PairVerdict::kOverlaps;
}

}  // namespace tessaro
