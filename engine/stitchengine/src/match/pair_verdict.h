// Whether the point twins of a neighbouring pair show that the two photos
// overlap. Patch search finds a best place for every patch, even in a photo
// of another place, and prefers the one nearest to the prediction, so a
// robust fit keeps chance matches that merely follow the prediction; a pair
// counts as overlapping only when
//   - the twins that fit the transform and whose patches look alike
//     outnumber what chance leaves: more than kChanceInliers + kChanceShare
//     x the twins the fit was given (kSiftChanceShare for SIFT's pairs),
//   - they spread over at least kMinSpan of the searched overlap's width
//     and of its height, not one patch of repeated texture,
//   - and the overlap they put the photos at covers at least
//     kMinOverlapShare of the first photo along the pair.
#pragma once

#include "PointTwinList.h"

namespace tessaro {

// Thresholds chosen on the slope and village sets, their pairs with each
// other and with the distractors, and the two ends of the slope (the forest
// set was held out). At quarter size the true neighbours kept 27 to 33 twins
// that fit and look alike of 33 to 40 matches, pairs of different places at
// most 0 of up to 36; at full size 25 to 34 fitting twins against at most 10.
inline constexpr double kChanceInliers = 8.0;
inline constexpr double kChanceShare = 0.3;
// SIFT pairs come from nearest descriptors over the whole overlap, not pulled
// towards a prediction, and its Hough filter kept none of them on any pair of
// photos of different places (slope, village and distractors crossed, at the
// layout detection's level), while a true link of three rendered views kept 32
// of 138: only the fixed chance count applies to them.
inline constexpr double kSiftChanceShare = 0.0;
// A twin's patches look alike when, with each channel's mean removed, they
// differ by at most this share of the second patch's texture: the true
// neighbours' twins averaged 0.34 to 0.45, chance matches 0.91 to 1.13.
inline constexpr double kMaxPatchDisagreement = 0.6;
// The slope and village neighbours' inliers span at least 0.2 of the overlap.
inline constexpr double kMinSpan = 0.1;
// Their overlaps cover 0.39 of a photo and more; small overlaps of ordinary
// panoramas must still pass.
inline constexpr double kMinOverlapShare = 0.05;

enum class PairVerdict { kOverlaps, kTooFewInliers, kClustered, kNoOverlap };

struct PairMatches {
    const PointTwin* inliers = nullptr;  // m_ptThis in the first photo, m_ptOther in the second
    long inlierCount = 0;
    long candidates = 0;   // matches the robust fit was given
    tagRECT searched{};    // where the second photo's points were sought, in its pixels
    long firstExtent = 0;  // the first photo's width (right neighbour) or height (lower one)
    bool bRight = true;
    double chanceShare = kChanceShare;  // of the candidates, what chance leaves consistent
};

PairVerdict JudgePair(const PairMatches& m);

}  // namespace tessaro
