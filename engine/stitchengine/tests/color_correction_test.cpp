// Response-curve colour tables: the model functions, fits on histograms, the
// empty case, and the correction of a warped image against its canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "ColorCorrection.h"
#include "FinestColorCorrection.h"
#include "Image.h"
#include "Mask.h"
#include "photo_views.h"

namespace {

// From level 10 up, a gain above 1 fades linearly to 1 at level 255: weight = 1 + (t - 1) * (255 -
// v) / 245. For v = 132 and t = 3 that is 1 + 2 * 123 / 245 = 2.0040816. Levels 5 and 10 get the
// full gain, and the gain of 0.5 is expected unfaded at level 100.
TEST(ColorModel, WeightTapersTheGainTowardsWhite) {
    const struct {
        int v;
        float t, weight;
    } cases[] = {
        {5, 2.0f, 2.0f},
        {10, 2.0f, 2.0f},
        {255, 2.0f, 1.0f},
        {100, 0.5f, 0.5f},
        {255, 3.0f, 1.0f},
        {132, 3.0f, 2.0040816f},
        {100, 0.0f, 1.0f},  // a gain that is not
                            // positive is no gain
        {100, -1.0f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CColorCorrection::WeightOfT(static_cast<unsigned char>(c.v), c.t), c.weight,
                    1e-5)
            << c.v << " " << c.t;
}

TEST(ColorModel, CurveIsClampedAndInvertible) {
    for (float x : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f})
        EXPECT_NEAR(CColorCorrection::Map(0, x), x, 1e-6);
    // The round trip uses inputs strictly between 0 and 1, because a clamped result no longer
    // tells which input it came from: 1.5 comes back as exactly 1, and -0.2 as exactly 0.
    for (float a : {-0.8f, -0.4f, 0.0f}) {
        EXPECT_EQ(CColorCorrection::Map(a, 1.5f), 1.0f);
        EXPECT_EQ(CColorCorrection::Map(a, -0.2f), 0.0f);
        for (float x : {0.05f, 0.3f, 0.6f, 0.95f})
            EXPECT_NEAR(CColorCorrection::InvMap(a, CColorCorrection::Map(a, x)), x, 1e-5);
    }
}

TEST(ColorModel, TableOfAGivenCurveAndGain) {
    // The curve a = -0.8 with gain 2.1 brightens: these values within one level.
    CColorCorrection correction;
    // Both tables are indexed by the 8-bit level, but mapped holds fractions of full scale, so it
    // is multiplied by 255 before being compared with a level.
    float linear[256], mapped[256];
    correction.ComputeSVals(linear, mapped, -0.8f, 2.1f);
    const struct {
        int v, mapped;
    } cases[] = {{10, 20}, {64, 106}, {128, 163}, {192, 205}, {255, 255}};
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<int>(255.0f * mapped[c.v]), c.mapped, 1) << c.v;
}

// Builds the 256 bins that Run reads. A value is used directly as an index without a range check,
// so callers must pass 0..255.
std::vector<uint32_t> Histogram(const std::vector<int>& values) {
    std::vector<uint32_t> h(256, 0);
    for (int v : values) ++h[static_cast<size_t>(v)];
    return h;
}

// Values spread over the range like a photo's channel.
std::vector<int> SceneValues(double gain) {
    std::vector<int> values;
    // The index wraps every 400 steps, so one ramp from 20 to about 234 is repeated ten times. The
    // exponent above 1 puts more samples at the dark end.
    for (int i = 0; i < 4000; ++i) {
        const double v = 20 + 215 * std::pow((i % 400) / 400.0, 1.3);
        // Gains above 1 can pass the top level: at 1.3 the brightest value, about 234, would
        // become 304 and is held at 255, which also keeps it a valid histogram index.
        values.push_back(static_cast<int>(std::min(255.0, v * gain)));
    }
    return values;
}

TEST(ColorFit, IdenticalHistogramsGiveTheIdentityOnTheirValues) {
    const auto h = Histogram(SceneValues(1.0));
    CColorCorrection correction;
    unsigned char table[256];
    correction.Run(h.data(), h.data(), table);
    EXPECT_NEAR(correction.m_fT, 1.0f, 0.01f);
    // Only levels that occur in the histogram are held to the identity; the fit has no samples at
    // the others, such as those below 20.
    for (int v = 0; v < 256; ++v)
        if (h[static_cast<size_t>(v)]) {
            EXPECT_NEAR(table[v], v, 1) << v;
        }
}

TEST(ColorFit, ADarkerExposureIsBrightenedMostInTheDarkAndMiddle) {
    const auto reference = Histogram(SceneValues(1.0));
    const auto darker = Histogram(SceneValues(0.7));
    CColorCorrection correction;
    unsigned char table[256];
    // The reference histogram comes first and the one to correct second; the table maps levels of
    // the second towards the first.
    correction.Run(reference.data(), darker.data(), table);
    EXPECT_GT(correction.m_fT, 1.0f);
    // The darker scene was scaled by 0.7, so undoing that exactly would take 70 to 100 and 140 to
    // 200. The bounds of 90 and 175 leave the fitted curve some room.
    EXPECT_GT(table[70], 90);
    EXPECT_GT(table[140], 175);
    // The lift at 250 can be at most 5 levels before reaching 255, so a table that fades the gain
    // towards white must lift 60 by more.
    EXPECT_GT(table[60] - 60, table[250] - 250);
    // The table must never decrease, or a brighter input could come out darker than its neighbour
    // and reverse a gradient.
    for (int v = 1; v < 256; ++v) EXPECT_GE(table[v], table[v - 1]) << v;
}

TEST(ColorFit, AFitIsTheSameWhateverWasFittedBefore) {
    // Fits of other exposures in between, on one object and on fresh ones.
    const auto reference = Histogram(SceneValues(1.0));
    const auto darker = Histogram(SceneValues(0.7));
    struct Fit {
        float a, t;
        std::vector<unsigned char> table;
        // Compares the curve parameter, the gain and all table entries exactly, with no tolerance,
        // so even a tiny influence of an earlier fit shows up.
        bool operator==(const Fit&) const = default;
    };
    const auto fit = [&](CColorCorrection& correction, const std::vector<uint32_t>& toCorrect) {
        Fit result{0, 0, std::vector<unsigned char>(256)};
        correction.Run(reference.data(), toCorrect.data(), result.table.data());
        result.a = correction.m_fA;
        result.t = correction.m_fT;
        return result;
    };
    CColorCorrection first;
    const Fit before = fit(first, darker);
    // These results are dropped on purpose: the fits only leave other values in the object's
    // members before the first fit is repeated.
    for (const double gain : {0.5, 0.85, 1.3}) fit(first, Histogram(SceneValues(gain)));
    EXPECT_TRUE(fit(first, darker) == before);
    CColorCorrection fresh;
    EXPECT_TRUE(fit(fresh, darker) == before);
}

TEST(ColorFit, NothingToCompareLeavesTheValuesAsTheyAre) {
    const auto some = Histogram(SceneValues(1.0));
    const std::vector<uint32_t> none(256, 0);
    // The cases hold references, not copies, so both histograms have to outlive the array.
    const struct {
        const char* name;
        const std::vector<uint32_t>& reference;
        const std::vector<uint32_t>& toCorrect;
    } cases[] = {
        {"both empty", none, none}, {"image empty", some, none}, {"reference empty", none, some}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CColorCorrection correction;
        unsigned char table[256];
        correction.Run(c.reference.data(), c.toCorrect.data(), table);
        for (int v = 0; v < 256; ++v) ASSERT_EQ(table[v], v);
    }
}

// Averages over three bytes per pixel in the first w columns and h rows. Each image is stepped by
// its own row size, which may include padding, and both must be locked while their pixels are
// read.
double MeanAbsDifference(const CImage& a, const CImage& b, long w, long h) {
    double sum = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < 3 * w; ++x)
            sum += std::abs(a.m_pBits[y * a.m_lRowBytes + x] - b.m_pBits[y * b.m_lRowBytes + x]);
    return sum / (3.0 * w * h);
}

TEST(FinestColorCorrection, CorrectsAColourCastAgainstTheCanvasInsideTheMask) {
    const Picture& photo = TestPhoto("slope/image01.jpg", 256, 256);
    const int w = 120, h = 90;
    CImage reference, image, original;
    ToEngineImage(CutView(photo, 50, 40, w, h), reference);
    const Picture cast = CutView(photo, 50, 40, w, h, 0, {1.0, 0.9, 0.75}, {12, 0, -5});
    ToEngineImage(cast, image);
    // The cast view is converted twice because Run changes its image in place; this second copy
    // keeps the input values for the check outside the mask.
    ToEngineImage(cast, original);
    CMask mask(w, h), refMask(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // SetPixel takes the row before the column. With w = 120, columns 0..109 are valid and
            // 110..119 are not.
            mask.SetPixel(y, x, x < w - 10);  // the last columns lie outside the warp
            refMask.SetPixel(y, x, true);
        }
    ASSERT_EQ(reference.Lock(), 0);
    ASSERT_EQ(image.Lock(), 0);
    ASSERT_EQ(original.Lock(), 0);
    // Measured over the 110 masked columns only, since the other ten are not corrected and would
    // blur the comparison.
    const double before = MeanAbsDifference(reference, image, w - 10, h);

    CFinestColorCorrection correction;
    correction.m_pImage = &image;
    correction.m_pMask = &mask;
    correction.m_pRefImage = &reference;
    correction.m_pRefMask = &refMask;
    // Image and reference share one placement, so each image pixel is paired with the reference
    // pixel at the same coordinates.
    const tagRECT placement{0, 0, w, h};
    EXPECT_EQ(correction.Run(tagRECT{0, 0, w, h}, placement, placement), 0);
    const double after = MeanAbsDifference(reference, image, w - 10, h);
    // Makes sure the cast is strong enough to begin with; otherwise the relative bound on the next
    // line would say little.
    EXPECT_GT(before, 10.0);
    EXPECT_LT(after, before / 3);
    // Pixels outside the mask keep their values.
    for (long y = 0; y < h; ++y)
        for (long x = w - 10; x < w; ++x)
            ASSERT_EQ(std::memcmp(image.m_pBits + y * image.m_lRowBytes + 3 * x,
                                  original.m_pBits + y * original.m_lRowBytes + 3 * x, 3),
                      0);
    original.Unlock();
    image.Unlock();
    reference.Unlock();
}

TEST(FinestColorCorrection, HistogramsCountOnlyPairsValidAndNotWhiteInBoth) {
    // Image pixels (x, 0) on a canvas row; the reference is placed 1 pixel to the left.
    const int w = 5;
    Picture pi, pr;
    pi.width = pr.width = w + 1;
    pi.height = pr.height = 1;
    const uint8_t imageBgr[] = {10, 20, 30, 40, 50, 60, 250, 252, 255,
                                70, 80, 90, 11, 12, 13, 1,   2,   3};
    const uint8_t refBgr[] = {5,  5,  5,  15,  25,  35,  45,  55,  65,
                              75, 85, 95, 251, 251, 251, 252, 252, 252};
    pi.pixels.assign(imageBgr, imageBgr + 18);
    pr.pixels.assign(refBgr, refBgr + 18);
    CImage image, reference;
    ToEngineImage(pi, image);
    ToEngineImage(pr, reference);
    CMask mask(w + 1, 1), refMask(w + 1, 1);
    for (int x = 0; x <= w; ++x) {
        mask.SetPixel(0, x, x != 3);
        refMask.SetPixel(0, x, true);
    }
    ASSERT_EQ(image.Lock(), 0);
    ASSERT_EQ(reference.Lock(), 0);
    CFinestColorCorrection correction;
    correction.m_pImage = &image;
    correction.m_pMask = &mask;
    correction.m_pRefImage = &reference;
    correction.m_pRefMask = &refMask;
    // Canvas columns 1..5: image pixel c-0 pairs with reference pixel c-(-1).
    correction.ComputeHistogram(tagRECT{1, 0, 5, 1}, tagRECT{-1, 0, 5, 1}, tagRECT{0, 0, 6, 1});
    // Image pixels 1..4 meet reference pixels 2..5: pixel 2 is nearly white,
    // pixel 3 is masked out, reference pixel 5 is nearly white: only 1 counts.
    const auto& hist = correction.m_aulHist;
    // A counted pair adds one entry per channel, so the sum over one channel's bins is the number
    // of pairs.
    uint32_t total = 0;
    for (int v = 0; v < 256; ++v) total += hist[1][0][v];
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(hist[1][0][60], 1u);  // channel 0 counts red
    EXPECT_EQ(hist[1][2][40], 1u);  // channel 2 counts blue
    // The first index is 0 for the reference and 1 for the image. Canvas column 1 meets reference
    // pixel 1 - (-1) = 2, whose bytes 45, 55, 65 are blue, green, red, hence red 65 and green 55.
    EXPECT_EQ(hist[0][0][65], 1u);
    EXPECT_EQ(hist[0][1][55], 1u);
    reference.Unlock();
    image.Unlock();
}

TEST(FinestColorCorrection, HistogramsCountOnlyWhereTheOverlapMeetsBothImages) {
    // Two 4 x 3 images, every pixel valid; the image is placed at the canvas origin.
    const int w = 4, h = 3;
    Picture picture;
    picture.width = w;
    picture.height = h;
    // With one value everywhere, all counted pairs fall into bin 100, and that single bin gives
    // the pair count.
    picture.pixels.assign(3 * w * h, 100);
    CImage image, reference;
    ToEngineImage(picture, image);
    ToEngineImage(picture, reference);
    CMask mask(w, h), refMask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            mask.SetPixel(y, x, true);
            refMask.SetPixel(y, x, true);
        }
    ASSERT_EQ(image.Lock(), 0);
    ASSERT_EQ(reference.Lock(), 0);
    // The expected count is the area common to the overlap, the reference placement and the
    // image's 4 x 3 rectangle, with right and bottom exclusive. In the third case columns 1..3 and
    // rows 0..2 remain, giving 3 * 3 = 9.
    const struct Case {
        tagRECT overlap, refPlacement;
        uint32_t pairs;
    } cases[] = {
        {{0, 0, 4, 3}, {0, 0, 4, 3}, 12},
        {{-2, 0, 4, 3}, {0, 0, 4, 3}, 12},   // overlap starts left of both
        {{0, 0, 6, 3}, {1, 0, 5, 3}, 9},     // past the image's right edge
        {{0, -1, 4, 5}, {0, 1, 4, 4}, 8},    // above both, below the image
        {{-1, -1, 5, 4}, {-2, 2, 2, 5}, 2},  // the reference up and to the left
        {{0, 0, 4, 3}, {5, 0, 9, 3}, 0},     // no column in both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        CFinestColorCorrection correction;
        correction.m_pImage = &image;
        correction.m_pMask = &mask;
        correction.m_pRefImage = &reference;
        correction.m_pRefMask = &refMask;
        correction.ComputeHistogram(c.overlap, c.refPlacement, tagRECT{0, 0, w, h});
        // A pair counts in both histograms or in neither, so reference and image must show the
        // same number.
        EXPECT_EQ(correction.m_aulHist[0][1][100], c.pairs);
        EXPECT_EQ(correction.m_aulHist[1][1][100], c.pairs);
    }
    reference.Unlock();
    image.Unlock();
}

}  // namespace
