/*
 * Tests the small linear solver, the least-squares fit and the splitting of an affine into
 * rotation, scales and shear. The solver and fit tests start from a known answer, build the
 * right-hand side from it and expect it back within a tolerance. Singular input must return false
 * and leave the caller's values as they were, so the outputs are filled with marker values
 * beforehand.
 */
#include "LeastSquares.h"

#include <siftlib/SIFTAffine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tessaro {
namespace {

TEST(SolveEQ, SolvesSystemsThatNeedPivoting) {
    struct Case {
        std::vector<double> m;
        std::vector<double> x;  // expected solution
    } cases[] = {
        {{2, 0, 0, 0, 3, 0, 0, 0, 4}, {1, 2, 3}},
        {{0, 1, 0, 1, 0, 0, 0, 0, 1}, {5, -1, 2}},      // zero on the diagonal
        {{1e-12, 1, 0, 1, 1, 0, 0, 2, 1}, {1, 1, -1}},  // tiny first pivot
        {{1e6, 2e6, 3, 4, 1e-3, 2, 0.5, 7, 9}, {0.25, -0.5, 1.5}},
    };
    // The matrix is stored by rows, and r = m * x is formed from the expected solution.
    // Eliminating with the 1e-12 pivot would magnify double rounding to about 1e-4, far beyond the
    // tolerance, so the rows have to be exchanged.
    for (const Case& c : cases) {
        std::vector<double> r(3, 0.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i] += c.m[i * 3 + j] * c.x[j];
        double x[3] = {};
        ASSERT_TRUE(solve_EQ(c.m.data(), x, r.data(), 3));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], c.x[i], 1e-9 * (1 + std::fabs(c.x[i])));
    }
}

TEST(SolveEQ, SingularSystemsFailAndLeaveTheSolutionAlone) {
    const std::vector<std::vector<double>> singular = {
        {1, 2, 3, 0, 0, 0, 4, 5, 6},  // a row of zeros
        {1, 2, 3, 2, 4, 6, 1, 0, 1},  // dependent rows
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& m : singular) {
        const double r[3] = {1, 2, 3};
        double x[3] = {7, 8, 9};
        EXPECT_FALSE(solve_EQ(m.data(), x, r, 3));
        EXPECT_EQ(x[0], 7);
        EXPECT_EQ(x[2], 9);
    }
}

TEST(Lfit, RecoversAnAffineOnLargeImageCoordinates) {
    // Coordinates of a 4096-pixel octave: float normal equations lose the
    // translation here; double ones keep it.
    const double truth[6] = {0.9961947, -0.0871557, 0.0871557, 0.9961947, 153.25, -48.5};
    std::vector<double> a, b;
    // The modulo terms keep the points off a single line, which would make the system singular.
    // Points 0 and 1 are (3000, 2500) and (3030, 2580).
    for (int i = 0; i < 40; ++i) {
        const double x = 3000.0 + 23.0 * i + (i % 5) * 7.0;
        const double y = 2500.0 + 11.0 * ((i * 7) % 13) + 3.0 * i;
        // Each point adds two equations, one for each output coordinate, so 40 points give 80
        // rows. The translation is in the last two of the six columns.
        a.insert(a.end(), {x, y, 0, 0, 1, 0});
        b.push_back(truth[0] * x + truth[1] * y + truth[4]);
        a.insert(a.end(), {0, 0, x, y, 0, 1});
        b.push_back(truth[2] * x + truth[3] * y + truth[5]);
    }
    double p[6] = {};
    ASSERT_TRUE(lfit(p, a.data(), b.data(), 80, 6));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], truth[i], 1e-7);
    // Looser than for the linear part: an error of 1e-7 there, times a coordinate of 3000, already
    // moves the translation by 3e-4.
    EXPECT_NEAR(p[4], truth[4], 1e-3);
    EXPECT_NEAR(p[5], truth[5], 1e-3);
}

TEST(Lfit, LeavesTheParametersWhenTheSystemIsSingular) {
    // All points on one spot: the linear part cannot be determined.
    std::vector<double> a, b;
    for (int i = 0; i < 4; ++i) {
        a.insert(a.end(), {10, 10, 0, 0, 1, 0});
        b.push_back(12);
        a.insert(a.end(), {0, 0, 10, 10, 0, 1});
        b.push_back(13);
    }
    double p[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(lfit(p, a.data(), b.data(), 8, 6));
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[5], 6);
}

TEST(SIFTAffine, DecomposesRotationScaleAndShear) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        SIFTAffine affine;
        float rotation, scaleX, scaleY, shear;
    } cases[] = {
        {{1, 0, 0, 1, 20, 0}, 0, 1, 1, 0},  // translation only
        {{0.5f, 0, 0, 0.5f, 0, 0}, 0, 0.5f, 0.5f, 0},
        {{0, -1, 1, 0, 0, 0}, pi / 2, 1, 1, 0},  // counter-clockwise quarter turn
        {{0, 1, -1, 0, 0, 0}, -pi / 2, 1, 1, 0},
        {{2, 0, 0, 3, 0, 0}, 0, 2, 3, 0},
        {{-1, 0, 0, -1, 0, 0}, pi, 1, 1, 0},
    };
    for (const Case& c : cases) {
        float rotation, scaleX, scaleY, shear;
        c.affine.decompose(rotation, scaleX, scaleY, shear);
        EXPECT_NEAR(std::fabs(rotation), std::fabs(c.rotation), 1e-5f);
        // A half turn may come back as pi or -pi, so the sign is compared only for smaller angles.
        if (std::fabs(c.rotation) < 3.0f) {
            EXPECT_NEAR(rotation, c.rotation, 1e-5f);
        }
        EXPECT_NEAR(scaleX, c.scaleX, 1e-5f);
        EXPECT_NEAR(scaleY, c.scaleY, 1e-5f);
        EXPECT_NEAR(shear, c.shear, 1e-5f);
    }
}

TEST(SIFTAffine, ReflectionWithoutRotationPartGivesZeroScalesNotNaN) {
    // The diagonal sums to zero and the other two entries are zero, so there is no rotation to
    // measure; dividing by its zero length would give NaN. Only the absence of NaN is checked, not
    // the values.
    const SIFTAffine mirror{1, 0, 0, -1, 0, 0};
    float rotation, scaleX, scaleY, shear;
    mirror.decompose(rotation, scaleX, scaleY, shear);
    EXPECT_FALSE(std::isnan(scaleX) || std::isnan(scaleY) || std::isnan(shear) ||
                 std::isnan(rotation));
}

}  // namespace
}  // namespace tessaro
