/*
 * Tests the generic RANSAC loop with a model simple enough to work out by hand, and the random
 * generator that comes with it. SetData hands over the items and the sample size, RansacRun draws
 * samples and calls the overridden FitModel and Distance, and m_pbInlier then tells which items
 * agree. The test model logs its fits, so the tests can count iterations and compare the samples
 * drawn.
 */
#include <siftlib/EngineRandom.h>
#include <siftlib/Ransac.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessaro {
namespace {

struct Shift {
    double dx, dy;  // one observed 2-D displacement
};

// Model: a common displacement, fitted as the mean of the items. Records the
// samples it is given so tests can compare sequences.
class ShiftRansac : public CRansac<Shift> {
public:
    explicit ShiftRansac(uint32_t seed = 2003) : CRansac<Shift>(seed) {}

    // Returns the squared distance, so the thresholds are squared too: 16 accepts items less than
    // 4 away.
    double Distance(Shift s) override {
        return (s.dx - m_dx) * (s.dx - m_dx) + (s.dy - m_dy) * (s.dy - m_dy);
    }

    // The call is counted before any failure, so rejected fits show up in fits. Samples and the
    // final fit append to the same log, and a failed fit keeps the previous model.
    bool FitModel(int n, Shift* items) override {
        ++fits;
        fittedCounts.push_back(n);
        if (failEveryFit || n == 0) return false;
        double sx = 0, sy = 0;
        for (int i = 0; i < n; ++i) {
            sx += items[i].dx;
            sy += items[i].dy;
            samples.push_back(items[i].dx);
        }
        m_dx = sx / n;
        m_dy = sy / n;
        return true;
    }

    double m_dx = 0, m_dy = 0;
    int fits = 0;
    bool failEveryFit = false;
    std::vector<int> fittedCounts;
    std::vector<double> samples;
};

// Items differ by at most 0.02 in dx and 0.01 in dy, so their mean stays within the 0.02 the tests
// allow.
std::vector<Shift> Consistent(int n, double dx, double dy) {
    std::vector<Shift> items;
    for (int i = 0; i < n; ++i) items.push_back({dx + 0.01 * (i % 3), dy - 0.01 * (i % 2)});
    return items;
}

TEST(Ransac, RefusesTooFewItemsInsteadOfSamplingForever) {
    struct Case {
        int count, sampleSize;
    } cases[] = {{0, 3}, {2, 3}, {1, 2}, {5, 0}};
    for (const Case& c : cases) {
        // At least one item is created so that data() points at a real element; SetData still gets
        // the count of 0. Drawing three distinct items out of two could not end, hence the refusal
        // before any fit.
        std::vector<Shift> items = Consistent(std::max(c.count, 1), 1, 1);
        ShiftRansac ransac;
        ransac.SetData(c.count, c.sampleSize, items.data());
        EXPECT_FALSE(ransac.RansacRun(1.0, 0.99, 500))
            << c.count << " items, sample " << c.sampleSize;
        EXPECT_EQ(ransac.fits, 0);
    }
}

TEST(Ransac, ConsistentItemsStopAfterFirstSampleAndFitAll) {
    std::vector<Shift> items = Consistent(30, 5.0, -2.0);
    ShiftRansac ransac;
    ransac.SetData(30, 3, items.data());
    ASSERT_TRUE(ransac.RansacRun(16.0, 0.99, 500));
    EXPECT_EQ(ransac.fits, 2);  // one sample, then the final fit
    EXPECT_EQ(ransac.fittedCounts.back(), 30);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(ransac.m_pbInlier[i]);
    EXPECT_NEAR(ransac.m_dx, 5.0, 0.02);
}

TEST(Ransac, FlagsExactlyTheAgreeingItemsAmongOutliers) {
    std::vector<Shift> items = Consistent(20, 3.0, 3.0);
    const std::vector<Shift> outliers = {{40, 0},  {-30, 7},   {12, -50},
                                         {90, 90}, {-60, -60}, {0, 70}};
    std::vector<size_t> outlierAt;
    for (size_t k = 0; k < outliers.size(); ++k) {
        // Outliers go in at 1, 4, 7, 10, 13 and 16. Inserting in rising order shifts only later
        // items, so positions already noted stay right.
        const size_t at = 3 * k + 1;
        items.insert(items.begin() + static_cast<long>(at), outliers[k]);
        outlierAt.push_back(at);
    }
    ShiftRansac ransac;
    ransac.SetData(static_cast<int>(items.size()), 3, items.data());
    ASSERT_TRUE(ransac.RansacRun(16.0, 0.99, 500));
    for (size_t i = 0; i < items.size(); ++i) {
        const bool isOutlier = std::find(outlierAt.begin(), outlierAt.end(), i) != outlierAt.end();
        EXPECT_EQ(ransac.m_pbInlier[i], !isOutlier) << "item " << i;
    }
    EXPECT_EQ(ransac.fittedCounts.back(), 20);
    EXPECT_NEAR(ransac.m_dx, 3.0, 0.02);
}

TEST(Ransac, AllOutliersFail) {
    // Every pair of items disagrees, so no sample's mean is near two items.
    std::vector<Shift> items;
    for (int i = 0; i < 12; ++i) items.push_back({100.0 * i * i, -70.0 * i});
    ShiftRansac ransac;
    ransac.SetData(12, 2, items.data());
    EXPECT_FALSE(ransac.RansacRun(4.0, 0.99, 50));
    // All 50 are samples; without a usable model there is no final fit. Items 0 and 1, for
    // example, have their mean at (50, -35), a squared distance of 3725 from both.
    EXPECT_EQ(ransac.fits, 50);
}

TEST(Ransac, ExactlySampleSizeItemsSucceedOnlyWhenTheyAgree) {
    struct Case {
        std::vector<Shift> items;
        bool expected;
    } cases[] = {
        {{{1, 1}, {1.5, 1}, {1, 1.5}}, true},
        {{{1, 1}, {1.5, 1}, {30, 1}}, false},
    };
    for (Case& c : cases) {
        ShiftRansac ransac;
        ransac.SetData(3, 3, c.items.data());
        EXPECT_EQ(ransac.RansacRun(16.0, 0.99, 500), c.expected);
    }
}

TEST(Ransac, DistanceEqualToThresholdIsAnOutlier) {
    // The only sample's model is the mean (0, 0); both items lie exactly 4 away.
    struct Case {
        double threshold;
        bool expected;
    } cases[] = {{16.0, false}, {16.0001, true}};
    // An inlier must be strictly below the threshold. The squared distance is exactly 16 in
    // floating point, so no rounding blurs the result.
    for (const Case& c : cases) {
        std::vector<Shift> items = {{-4, 0}, {4, 0}};
        ShiftRansac ransac;
        ransac.SetData(2, 2, items.data());
        EXPECT_EQ(ransac.RansacRun(c.threshold, 0.99, 5), c.expected) << c.threshold;
    }
}

TEST(Ransac, FailingFitsCountAsIterations) {
    std::vector<Shift> items = Consistent(10, 0, 0);
    ShiftRansac ransac;
    ransac.failEveryFit = true;
    ransac.SetData(10, 3, items.data());
    EXPECT_FALSE(ransac.RansacRun(16.0, 0.99, 25));
    EXPECT_EQ(ransac.fits, 25);
}

TEST(Ransac, SameSeedReplaysTheSameSamples) {
    std::vector<Shift> items;
    for (int i = 0; i < 40; ++i)
        items.push_back({static_cast<double>(i), static_cast<double>(i % 7)});
    // Each run uses a new object, so its generator starts from the seed. Whether the run succeeds
    // does not matter here; only the logged samples are compared.
    auto run = [&](uint32_t seed) {
        ShiftRansac ransac(seed);
        ransac.SetData(40, 3, items.data());
        ransac.RansacRun(0.5, 0.99, 60);
        return ransac.samples;
    };
    EXPECT_EQ(run(2003), run(2003));
    EXPECT_NE(run(2003), run(2008));
}

TEST(Ransac, SamplesHoldDistinctItems) {
    std::vector<Shift> items;
    for (int i = 0; i < 4; ++i) items.push_back({static_cast<double>(i), 0});
    ShiftRansac ransac;
    ransac.SetData(4, 4, items.data());
    ransac.RansacRun(0.01, 0.99, 20);
    ASSERT_GE(ransac.samples.size(), 4u);
    // The first sample takes all four items, so without repeats it must be some order of 0, 1, 2,
    // 3. Sorting removes the order, and later samples are left out.
    std::vector<double> first(ransac.samples.begin(), ransac.samples.begin() + 4);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<double>{0, 1, 2, 3}));
}

TEST(Ransac, CopyKeepsItsOwnFlags) {
    std::vector<Shift> items = Consistent(5, 1, 1);
    ShiftRansac ransac;
    ransac.SetData(5, 3, items.data());
    ASSERT_TRUE(ransac.RansacRun(16.0, 0.99, 500));
    // If both objects shared one flag array, the second SetData would clear the copy's flags as
    // well.
    ShiftRansac copy(ransac);
    ransac.SetData(5, 3, items.data());  // clears the original's flags
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(copy.m_pbInlier[i]);
        EXPECT_FALSE(ransac.m_pbInlier[i]);
    }
}

TEST(EngineRandom, RepeatsPerSeedAndStaysInRange) {
    EngineRandom a(2008), b(2008), c(2003);
    bool differs = false;
    // Generators a and b are each drawn once per round to stay in step. Different seeds may agree
    // on single draws, so c needs to differ only once.
    for (int i = 0; i < 1000; ++i) {
        const int va = a.Below(37);
        EXPECT_EQ(va, b.Below(37));
        EXPECT_GE(va, 0);
        EXPECT_LT(va, 37);
        differs |= va != c.Below(37);
    }
    EXPECT_TRUE(differs);
}

TEST(EngineRandom, FixedSequenceOnEveryPlatform) {
    // The generator is ours, not the C library's: its first values are part
    // of what makes a stitch repeat everywhere.
    EngineRandom random(2008);
    const uint32_t expected[3] = {1880708307u, 3356277710u, 2333967370u};
    for (uint32_t v : expected) EXPECT_EQ(random.Next(), v);
}

}  // namespace
}  // namespace tessaro
