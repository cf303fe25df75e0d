// Whether the point matches of a neighbouring pair show that the two photos
// overlap. Patch search finds a best place for every patch, even in a photo
// of another place, and a robust fit always keeps a few of those chance
// matches; so a pair counts as overlapping only when
//   - the fit's inliers outnumber what chance leaves: more than
//     kChanceInliers + kChanceShare x the matches the fit was given,
//   - they spread over at least kMinSpan of the searched overlap's width
//     and of its height, not one patch of repeated texture,
//   - and the overlap they put the photos at covers at least
//     kMinOverlapShare of the first photo along the pair.
// Every caller that decides whether two photos belong together (twin
// matching, the layout detection's SIFT checks) asks this one verdict.
#pragma once

#include "PointTwinList.h"

namespace tessaro {

// Chosen on the slope and village sets and their pairs with each other (the
// forest set was held out): true neighbours kept 25 to 34 inliers of 33 to
// 37 matches at full size, pairs of different places at most 10 of 32.
inline constexpr double kChanceInliers = 8.0;
inline constexpr double kChanceShare = 0.3;
// The slope and village neighbours' inliers span at least 0.2 of the overlap.
inline constexpr double kMinSpan = 0.1;
// Their overlaps cover 0.39 of a photo and more; small overlaps of ordinary
// panoramas must still pass.
inline constexpr double kMinOverlapShare = 0.05;

enum class PairVerdict { kOverlaps, kTooFewInliers, kClustered, kNoOverlap };

struct PairMatches {
    const PointTwin* inliers = nullptr;  // m_ptThis in the first photo, m_ptOther in the second
    long inlierCount = 0;
    long candidates = 0;  // matches the robust fit was given
    tagRECT searched{};  // where the second photo's points were sought, in its pixels
    long firstExtent = 0;  // the first photo's width (right neighbour) or height (lower one)
    bool bRight = true;
};

PairVerdict JudgePair(const PairMatches& m);

}  // namespace tessaro
