// The verdict on a pair's matches: which rule turns a pair away, and where
// each rule's boundary lies.
#include "pair_verdict.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using tessaro::PairMatches;
using tessaro::PairVerdict;

// count twins on a grid spread over `span` of a 400 x 300 overlap of a
// 1000-pixel-wide first photo; the second photo lies `offset` to the right.
std::vector<PointTwin> Twins(long count, double span, long offset) {
    std::vector<PointTwin> twins;
    for (long k = 0; k < count; ++k) {
        const double u = count > 1 ? static_cast<double>(k) / static_cast<double>(count - 1) : 0.0;
        const tagPOINT other{static_cast<int32_t>(400 * span * u),
                             static_cast<int32_t>(300 * span * (1 - u))};
        twins.push_back({tagPOINT{other.x + static_cast<int32_t>(offset), other.y}, other});
    }
    return twins;
}

TEST(PairVerdict, EachRuleTurnsAwayItsPairs) {
    struct Case {
        const char* name;
        long inliers, candidates;
        double span;
        long offset;
        PairVerdict want;
        double chanceShare = tessaro::kChanceShare;
    };
    const Case cases[] = {
        {"a neighbour as the team's sets show one", 25, 33, 0.8, 500, PairVerdict::kOverlaps},
        {"chance matches of different places", 10, 32, 0.8, 500, PairVerdict::kTooFewInliers},
        {"no inliers at all", 0, 20, 0.8, 500, PairVerdict::kTooFewInliers},
        // 8 + 0.3 x 20 = 14: the inliers must be strictly more.
        {"at the chance level", 14, 20, 0.8, 500, PairVerdict::kTooFewInliers},
        {"just above it", 15, 20, 0.8, 500, PairVerdict::kOverlaps},
        {"all in one spot", 30, 30, 0.05, 500, PairVerdict::kClustered},
        {"spread over a tenth", 30, 30, 0.1, 500, PairVerdict::kOverlaps},
        {"an overlap of 4 % of the photo", 30, 30, 0.8, 960, PairVerdict::kNoOverlap},
        {"an overlap of 5 %", 30, 30, 0.8, 950, PairVerdict::kOverlaps},
        // SIFT's pairs are not drawn to a prediction: a true link of rendered views.
        {"SIFT pairs of a true link among many candidates", 32, 138, 0.8, 500,
         PairVerdict::kOverlaps, tessaro::kSiftChanceShare},
        {"SIFT pairs at the fixed chance count", 8, 8, 0.8, 500, PairVerdict::kTooFewInliers,
         tessaro::kSiftChanceShare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PointTwin> twins = Twins(c.inliers, c.span, c.offset);
        const PairMatches m{twins.data(), c.inliers, c.candidates, tagRECT{0, 0, 400, 300},
                            1000,         true,      c.chanceShare};
        EXPECT_EQ(tessaro::JudgePair(m), c.want);
    }
}

TEST(PairVerdict, ALowerNeighbourIsMeasuredDownwards) {
    // The same twins turned a quarter: the offset now runs down the pair.
    std::vector<PointTwin> twins = Twins(30, 0.8, 0);
    for (PointTwin& t : twins) {
        std::swap(t.m_ptOther.x, t.m_ptOther.y);
        t.m_ptThis = tagPOINT{t.m_ptOther.x, t.m_ptOther.y + 960};
    }
    PairMatches m{twins.data(), 30, 30, tagRECT{0, 0, 300, 400}, 1000, false};
    EXPECT_EQ(tessaro::JudgePair(m), PairVerdict::kNoOverlap);
    for (PointTwin& t : twins) t.m_ptThis.y -= 460;
    EXPECT_EQ(tessaro::JudgePair(m), PairVerdict::kOverlaps);
}

}  // namespace
