#include "Extrema.h"

#include <siftlib/SIFTObject.h>

#include <gtest/gtest.h>

#include <vector>

namespace tessaro {
namespace {

// A 40 x 40 image: octaves -1 (80 x 80, searched) and 0. The DoG images
// start at zero; a test plants values in them.
class PlantedDoG : public ::testing::Test {
protected:
    void SetUp() override {
        object.width = object.height = 40;
        object.SetScaleSpaceParam();
        ASSERT_EQ(object.PrepareBuffers(), 0);
    }

    void Plant(int32_t x, int32_t y, int32_t s, float v) {
        object.GetDoG(-1, s)[y * object.GetOctaveWidth(-1) + x] = v;
    }

    SIFTObject object;
};

TEST_F(PlantedDoG, ThresholdStrictnessAndBorder) {
    struct Case {
        const char* what;
        int32_t x, y;
        float v;
        float neighbour;  // planted one level up at the same spot
        bool found, kept;
    } cases[] = {
        {"0.0025 is an extremum, its contrast is not enough", 20, 30, 0.0025f, 0.0f, true, false},
        {"just below the threshold", 20, 30, 0.0024f, 0.0f, false, false},
        {"clear maximum", 20, 30, 0.004f, 0.0f, true, true},
        {"clear minimum", 20, 30, -0.004f, 0.0f, true, true},
        {"a neighbour as large", 20, 30, 0.004f, 0.004f, false, false},
        {"five from the border", 5, 74, 0.004f, 0.0f, true, true},
        {"four from the border", 4, 30, 0.004f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        object.FreeBuffers();
        SetUp();
        Plant(c.x, c.y, 1, c.v);
        Plant(c.x, c.y, 2, c.neighbour);
        FindExtrema(&object);
        ASSERT_EQ(object.rawKeypoints.size(), c.found ? 1u : 0u) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(object.rawKeypoints[0].itsIx, c.x);
        EXPECT_EQ(object.rawKeypoints[0].itsIs, 1);
        RefineLocalExtrema(&object);
        ASSERT_EQ(object.rawKeypoints.size(), c.kept ? 1u : 0u) << c.what;
        EXPECT_TRUE(object.octaveDoGs.empty());
        if (!c.kept) continue;
        // An isolated peak needs no offset; positions return to input pixels.
        const Keypoint& key = object.rawKeypoints[0];
        EXPECT_FLOAT_EQ(key.itsX, c.x * 0.5f) << c.what;
        EXPECT_FLOAT_EQ(key.itsY, c.y * 0.5f) << c.what;
        EXPECT_FLOAT_EQ(key.itsS, 1.0f);
        EXPECT_FLOAT_EQ(key.itsSigma, object.GetScaleFromIndex(-1, 1));
    }
}

TEST_F(PlantedDoG, EdgeResponsesAreRejected) {
    // Ridges along x: strong curvature across, little along. The edge score
    // (trace^2 / determinant of the spatial Hessian) decides.
    struct Case {
        float peak;
        bool kept;
    } cases[] = {{0.0045f, true}, {0.0042f, false}};  // scores about 11.1 and 23
    for (const Case& c : cases) {
        object.FreeBuffers();
        SetUp();
        for (int32_t x = 10; x < 70; ++x) Plant(x, 30, 1, 0.004f);
        Plant(40, 30, 1, c.peak);
        FindExtrema(&object);
        ASSERT_EQ(object.rawKeypoints.size(), 1u);
        RefineLocalExtrema(&object);
        EXPECT_EQ(object.rawKeypoints.size(), c.kept ? 1u : 0u) << c.peak;
    }
}

}  // namespace
}  // namespace tessaro
