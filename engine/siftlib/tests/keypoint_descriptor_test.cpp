/*
 * Checks the orientation and descriptor code against slow, direct sums over the same gradient
 * table. A fixture paints a smooth texture into the levels of octave 0 and runs ComputeGradient,
 * so image loading and keypoint search take no part. Both references then read gradBuffer as pairs
 * of magnitude and angle, one w x h plane per level, beginning with level smin + 1. The last two
 * tests overwrite the table or the levels, so that the expected directions are known in advance.
 */
#include "KeypointDescriptor.h"

#include <siftlib/SIFTObject.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tessaro {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// An object whose octave o holds a smooth random texture at every level,
// with the gradient table of that octave computed.
class TexturedOctave : public ::testing::Test {
protected:
    static constexpr int32_t kOctave = 0;

    // Width and height must be set before SetScaleSpaceParam, which derives the octaves from them,
    // and PrepareBuffers must succeed before the levels are written. A failed ASSERT here makes
    // gtest skip the test body.
    void SetUp() override {
        object.width = 160;
        object.height = 120;
        object.SetScaleSpaceParam();
        ASSERT_EQ(object.PrepareBuffers(), 0);
        const int32_t w = object.GetOctaveWidth(kOctave);
        const int32_t h = object.GetOctaveHeight(kOctave);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> phase(0.0f, 6.0f);
        float waves[6];
        for (float& p : waves) p = phase(random);
        // Adding s to the phase makes the levels differ, so reading the wrong plane of the table
        // would show up. Values stay within 0.5 +- 0.3.
        for (int32_t s = object.ssParam.smin; s <= object.ssParam.smax; ++s) {
            float* level = object.GetLevel(kOctave, s);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    level[y * w + x] =
                        0.5f +
                        0.2f * std::sin(0.21f * x + waves[0] + s) * std::cos(0.17f * y + waves[1]) +
                        0.1f * std::sin(0.05f * (x + 2 * y) + waves[2]);
        }
        ComputeGradient(&object, kOctave);
    }

    Keypoint KeyAt(float x, float y, int32_t level) const {
        Keypoint key;
        key.itsOctave = kOctave;
        key.itsIs = level;
        key.itsX = x;  // octave 0: input pixels are octave pixels
        key.itsY = y;
        key.itsSigma = object.GetScaleFromIndex(kOctave, level);
        return key;
    }

    SIFTObject object;
};

// The descriptor sampled over the whole square window, one exp per sample.
std::array<float, 128> ReferenceDescriptor(const SIFTObject& object, const Keypoint& key,
                                           float theta) {
    const int w = object.GetOctaveWidth(key.itsOctave);
    const int h = object.GetOctaveHeight(key.itsOctave);
    const float x = key.itsX, y = key.itsY;
    // The window is centred on the nearest pixel (80.3 gives 80, 60.6 gives 61), while sx and sy
    // below still measure from the exact position.
    const int xi = static_cast<int>(x + 0.5f), yi = static_cast<int>(y + 0.5f);
    const float sbp = 3.0f * key.itsSigma;
    // Four bins plus half a bin on either side make 5 bins; half the diagonal of that square
    // covers it at any rotation. A sigma of 1.6 gives sbp 4.8 and radius floor(17.47) = 17.
    const int radius = static_cast<int>(std::floor(std::sqrt(2.0f) * sbp * 5.0f / 2.0f + 0.5f));
    const float* table = object.gradBuffer.data() +
                         2 * static_cast<size_t>(key.itsIs - object.ssParam.smin - 1) * w * h;
    std::array<float, 128> hist{};
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (xi + dx < 1 || xi + dx > w - 2 || yi + dy < 1 || yi + dy > h - 2) continue;
            const size_t at = 2 * (static_cast<size_t>(yi + dy) * w + xi + dx);
            // The inner fmod leaves a value between -2pi and 2pi; adding a turn and reducing again
            // brings it into one positive turn. Theta 0.4 and a gradient at 1.0 give -0.6, then
            // 5.68.
            const float t = std::fmod(std::fmod(theta - table[at + 1], kTwoPi) + kTwoPi, kTwoPi);
            const float sx = xi + dx - x, sy = yi + dy - y;
            const float nx = (std::cos(theta) * sx + std::sin(theta) * sy) / sbp;
            const float ny = (-std::sin(theta) * sx + std::cos(theta) * sy) / sbp;
            const float nt = 8 * t / kTwoPi;
            // Bin centres lie at -1.5, -0.5, 0.5 and 1.5, so this finds the centre at or below the
            // sample. For nx = 0.8, bx is 0 and rx 0.3: column 2 gets 0.7 of the weight and column
            // 3 gets 0.3.
            const int bx = static_cast<int>(std::floor(nx - 0.5f));
            const int by = static_cast<int>(std::floor(ny - 0.5f));
            const int bt = static_cast<int>(std::floor(nt));
            const float rx = nx - (bx + 0.5f), ry = ny - (by + 0.5f), rt = nt - bt;
            const float weight = table[at] * std::exp(-(nx * nx + ny * ny) / 8);
            for (int ex = 0; ex < 2; ++ex)
                for (int ey = 0; ey < 2; ++ey)
                    for (int et = 0; et < 2; ++et) {
                        const int cx = bx + ex + 2, cy = by + ey + 2;
                        // Tested per cell, not per sample: with bx = -3 the lower neighbour is
                        // outside, but the upper one still adds to column 0.
                        if (cx < 0 || cx > 3 || cy < 0 || cy > 3) continue;
                        // Cells are ordered by row, column, then direction, up to index 127.
                        // Directions wrap: nt = 7.5 is shared equally by bins 7 and 0.
                        hist[(cy * 4 + cx) * 8 + (bt + et) % 8] += weight * std::fabs(1 - ex - rx) *
                                                                   std::fabs(1 - ey - ry) *
                                                                   std::fabs(1 - et - rt);
                    }
        }
    }
    return hist;
}

// Bytes from a histogram the way descriptors are stored.
std::vector<uint8_t> ToBytes(std::array<float, 128> hist) {
    auto normalise = [&] {
        double sum = 0;
        for (float v : hist) sum += static_cast<double>(v) * v;
        for (float& v : hist) v /= static_cast<float>(std::sqrt(sum));
    };
    normalise();
    // Capping limits the pull of a few strong gradients. The second normalisation restores unit
    // length, so values may end up above 0.2 again.
    for (float& v : hist) v = std::min(v, 0.2f);
    normalise();
    std::vector<uint8_t> bytes;
    // Truncates rather than rounds: 0.1 becomes 51, and anything from 0.5 up is held at 255.
    for (float v : hist)
        bytes.push_back(static_cast<uint8_t>(std::min(static_cast<int>(512 * v), 255)));
    return bytes;
}

TEST_F(TexturedOctave, DescriptorEqualsTheWholeWindowSum) {
    // The first four angles lie in the four quadrants; the last, just below a full turn, exercises
    // the wrap of the direction bins.
    struct Case {
        float x, y;
        int32_t level;
        float theta;
    } cases[] = {
        {80.3f, 60.6f, 0, 0.4f},
        {80.3f, 60.6f, 2, 2.9f},
        {40.0f, 30.0f, 1, 4.7f},
        {21.7f, 95.2f, 1, 6.1f},  // the window runs past the image edge
        {120.5f, 50.5f, 2, kTwoPi - 1e-4f},
    };
    // A difference of 1 is allowed because truncation can put two nearly equal floats on either
    // side of a whole number.
    for (const Case& c : cases) {
        const Keypoint key = KeyAt(c.x, c.y, c.level);
        std::vector<uint8_t> descriptor;
        ComputeDescriptor(&object, key, c.theta, descriptor);
        const std::vector<uint8_t> expected = ToBytes(ReferenceDescriptor(object, key, c.theta));
        ASSERT_EQ(descriptor.size(), 128u);
        for (size_t i = 0; i < 128; ++i)
            EXPECT_NEAR(descriptor[i], expected[i], 1) << "cell " << i << " theta " << c.theta;
    }
}

TEST_F(TexturedOctave, OrientationsArePeaksOfTheSmoothedHistogram) {
    // A whole-number position lets the reference index 60 + dy and 80 + dx without rounding. It
    // has no border test, so the radius must stay below 60.
    const Keypoint key = KeyAt(80.0f, 60.0f, 1);
    ASSERT_TRUE(HasOrientationSupport(&object, key));
    float orientations[4];
    const int found = ComputeOrientations(&object, key, orientations);
    ASSERT_GE(found, 1);

    // The same histogram summed directly.
    const int w = object.GetOctaveWidth(kOctave);
    const float sigmaWindow = 1.5f * key.itsSigma;
    const int radius = static_cast<int>(std::ceil(3 * sigmaWindow));
    const float* table =
        object.gradBuffer.data() +
        2 * static_cast<size_t>(1 - object.ssParam.smin - 1) * w * object.GetOctaveHeight(kOctave);
    std::array<double, 36> hist{};
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const float r2 = static_cast<float>(dx * dx + dy * dy);
            // r2 is a whole number, so the extra 0.5 only guards the comparison: for radius 9, 81
            // is kept and 82 dropped.
            if (r2 > radius * radius + 0.5f) continue;
            const size_t at = 2 * (static_cast<size_t>(60 + dy) * w + 80 + dx);
            const int bin = static_cast<int>(std::floor(36 * table[at + 1] / kTwoPi)) % 36;
            hist[bin] += table[at] * std::exp(-r2 / (2 * sigmaWindow * sigmaWindow));
        }
    // Each pass is a circular 1-2-1 filter. It reads from a copy so that a bin does not see its
    // already smoothed neighbour; i + 35 is i - 1 without a negative remainder.
    for (int pass = 0; pass < 3; ++pass) {
        const auto before = hist;
        for (int i = 0; i < 36; ++i)
            hist[i] = (before[(i + 35) % 36] + 2 * before[i] + before[(i + 1) % 36]) / 4;
    }
    const int top = static_cast<int>(std::max_element(hist.begin(), hist.end()) - hist.begin());
    // Any returned orientation may match, since they are not ordered by strength.
    bool topFound = false;
    for (int k = 0; k < found; ++k)
        topFound |= static_cast<int>(orientations[k] * 36 / kTwoPi) == top;
    EXPECT_TRUE(topFound) << "strongest bin " << top;
}

TEST_F(TexturedOctave, AtMostFourOrientationsFromTheLowestBins) {
    // Gradients pointing into five directions, equally often.
    const int bins[5] = {2, 9, 16, 23, 30};
    const int32_t w = object.GetOctaveWidth(kOctave);
    const int32_t h = object.GetOctaveHeight(kOctave);
    float* table =
        object.gradBuffer.data() + 2 * static_cast<size_t>(1 - object.ssParam.smin - 1) * w * h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            table[2 * (y * w + x)] = 1.0f;
            // The half puts each angle at the middle of its bin, so converting back by truncation
            // gives the same bin.
            table[2 * (y * w + x) + 1] = (bins[(x + 2 * y) % 5] + 0.5f) * kTwoPi / 36;
        }
    float orientations[4];
    ASSERT_EQ(ComputeOrientations(&object, KeyAt(80.0f, 60.0f, 1), orientations), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(static_cast<int>(orientations[k] * 36 / kTwoPi), bins[k]) << k;
}

TEST_F(TexturedOctave, FlatNeighbourhoodHasNoOrientation) {
    for (int32_t s = object.ssParam.smin; s <= object.ssParam.smax; ++s) {
        float* level = object.GetLevel(kOctave, s);
        std::fill(level, level + object.GetOctavePixels(kOctave), 0.25f);
    }
    // The table still holds the texture's gradients from SetUp and must be rebuilt from the flat
    // levels. With zero magnitudes the histogram is empty, which must count as no peak rather than
    // as 36 equal ones.
    ComputeGradient(&object, kOctave);
    float orientations[4];
    EXPECT_EQ(ComputeOrientations(&object, KeyAt(80.0f, 60.0f, 1), orientations), 0);
}

}  // namespace
}  // namespace tessaro
