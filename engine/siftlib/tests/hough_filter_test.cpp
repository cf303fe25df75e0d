/*
 * Checks the Hough voting step by step: how one value splits between two bins, how votes and peaks
 * map to accumulator cells, and which matches the whole filter removes. The filter cases build
 * matches from artificial keypoints, one group sharing nearly the same offset and the others
 * scattered, so the expected counts follow from the group sizes. They also pin down the lower
 * limit of 41 matches and the order of the survivors.
 */
#include "HoughFilter.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace tessaro {
namespace {

TEST(Partion, SplitsVotesBetweenNeighbouringBins) {
    // Bins have their centres at k + 0.5. 1.75 lies a quarter past the centre of bin 1, so bin 2
    // gets 0.25; on a circular axis 0.25 gives its quarter to bin 7. At a non-circular end the
    // whole weight stays in the end bin.
    struct Case {
        float v;
        bool circular;
        int lo;
        float wlo;
        int hi;
        float whi;
    } cases[] = {
        {0.0f, false, 0, 1.0f, 0, 0.0f},    {0.5f, false, 0, 1.0f, 0, 0.0f},
        {7.5f, false, 7, 1.0f, 7, 0.0f},    {8.0f, false, 7, 1.0f, 7, 0.0f},
        {1.75f, false, 1, 0.75f, 2, 0.25f}, {4.5f, false, 4, 1.0f, 5, 0.0f},
        {0.25f, true, 0, 0.75f, 7, 0.25f},  {0.0f, true, 0, 0.5f, 7, 0.5f},
        {7.75f, true, 7, 0.75f, 0, 0.25f},  {8.0f, true, 7, 0.5f, 0, 0.5f},
        {3.0f, true, 2, 0.5f, 3, 0.5f},
    };
    for (const Case& c : cases) {
        int lo, hi;
        float wlo, whi;
        partion(lo, wlo, hi, whi, c.v, 8, c.circular);
        EXPECT_EQ(lo, c.lo) << c.v << (c.circular ? " circular" : "");
        EXPECT_EQ(hi, c.hi) << c.v;
        EXPECT_FLOAT_EQ(wlo, c.wlo) << c.v;
        EXPECT_FLOAT_EQ(whi, c.whi) << c.v;
    }
}

TEST(Hough, PeakIndexSplitsIntoBinsAndVotesKeepTheirWeight) {
    std::vector<float> accumulator(kHoughCells, 0.0f);
    HoughAddValue(accumulator.data(), 5.2f, 2.5f, 6.5f, 1.9f, 1.0f);
    float total = 0;
    for (float v : accumulator) total += v;
    EXPECT_NEAR(total, 1.0f, 1e-6f);

    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    // Each axis has 8 bins and the cell is 1941. Scale comes before orientation in the index,
    // while the outputs below name orientation first.
    accumulator[3 * 512 + 6 * 64 + 2 * 8 + 5] = 4.0f;  // x 3, y 6, scale 2, orientation 5
    float px, py, po, ps;
    HoughGetPeak(accumulator.data(), px, py, po, ps);
    EXPECT_EQ(px, 3);
    EXPECT_EQ(py, 6);
    EXPECT_EQ(ps, 2);
    EXPECT_EQ(po, 5);

    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    HoughGetPeak(accumulator.data(), px, py, po, ps);
    EXPECT_EQ(px + py + po + ps, 0);  // an empty accumulator names cell 0
}

// Matches between keypoints whose differences are (dx, dy, 0, 0) each.
class MatchSet {
public:
    void Add(float dx, float dy) {
        Keypoint& a = m_keys.emplace_back();
        a.itsX = 100;
        a.itsY = 100;
        a.itsSigma = 2;
        a.itsS = static_cast<float>(m_matches.size());  // order marker; the filter ignores it
        Keypoint& b = m_keys.emplace_back();
        b.itsX = 100 + dx;
        b.itsY = 100 + dy;
        b.itsSigma = 2;
        m_matches.push_back({&a, &b, 0, 0});
    }
    std::vector<KeypointMatch>& matches() { return m_matches; }

private:
    // A deque, because matches point to these keys and adding to its end never moves existing
    // elements.
    std::deque<Keypoint> m_keys;
    std::vector<KeypointMatch> m_matches;
};

TEST(HoughFilter, RemovesDisagreeingMatchesButNeverBelow41) {
    struct Case {
        int agreeing, scattered;
        size_t expected;
    } cases[] = {
        {10, 32, 41},  // 42 candidates, 10 in the window: stops at 41
        {60, 30, 60},  // enough agree: every scattered one goes
        {5, 36, 41},   // 41 candidates: no filtering at all
    };
    for (const Case& c : cases) {
        MatchSet set;
        // At i = 24 the scattered line reaches dx 200, but dy is then -156, far from the agreeing
        // 150.
        for (int i = 0; i < c.scattered; ++i)
            set.Add(-400.0f + 25.0f * static_cast<float>(i),
                    300.0f - 19.0f * static_cast<float>(i));
        for (int i = 0; i < c.agreeing; ++i)
            set.Add(200.0f + 0.1f * static_cast<float>(i % 3), 150.0f);
        HoughFilter(set.matches());
        EXPECT_EQ(set.matches().size(), c.expected) << c.agreeing << " agreeing";
    }
}

TEST(HoughFilter, KeepsOrderOfSurvivors) {
    MatchSet set;
    // Every fifth match is an outlier, spread through the list, so filling gaps with entries from
    // the end would break the ascending itsS.
    for (int i = 0; i < 50; ++i) {
        if (i % 5 == 0)
            set.Add(-500.0f + 40.0f * static_cast<float>(i), 10.0f * static_cast<float>(i));
        else
            set.Add(30.0f, 40.0f + 0.01f * static_cast<float>(i));
    }
    HoughFilter(set.matches());
    ASSERT_EQ(set.matches().size(), 41u);  // 50 - 10 scattered would leave 40
    for (size_t i = 1; i < set.matches().size(); ++i)
        EXPECT_LT(set.matches()[i - 1].itsKey1->itsS, set.matches()[i].itsKey1->itsS);
}

}  // namespace
}  // namespace tessaro
