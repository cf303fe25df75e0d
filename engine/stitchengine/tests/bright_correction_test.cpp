// Brightness offsets: the relaxation and the loop arithmetic on given
// differences, and measured differences on views of a real photo.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BrightCorrection.h"
#include "Image.h"
#include "photo_views.h"

namespace {

// Pixels are packed at three bytes each in b, g, r order, with no padding between rows. Because
// every pixel is the same, whatever overlap a test chooses has the same mean grey level.
Picture Uniform(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < p.pixels.size(); i += 3) {
        p.pixels[i] = b;
        p.pixels[i + 1] = g;
        p.pixels[i + 2] = r;
    }
    return p;
}

// The second image lies on the first at (dx, dy) stored rows.
void SetOffset(CStitchElement* first, long dx, long dy, bool right = true) {
    // The flag picks the neighbour the pair is stored for: the right list by default, the down
    // list when it is false. Only one twin is written, and its second point is (0, 0), so its
    // first point is the offset itself.
    PointTwinList& twins = right ? first->m_twinRight : first->m_twinDown;
    twins.m_lCount = 1;
    twins.m_twin[0] =
        PointTwin{tagPOINT{static_cast<int32_t>(dx), static_cast<int32_t>(dy)}, tagPOINT{0, 0}};
}

TEST(BrightRelaxation, OffsetsOfAPairStopOneLevelShortOfTheDifference) {
    PictureGrid grid(STITCH_HORIZONTAL, 2, 1, {});
    grid.At(0, 0)->m_lBrightDiffRight = 10;  // the right image is 10 levels brighter
    CProcessingList list(2);
    list.Add(0, 0);
    list.Add(1, 0);
    CBrightCorrection(&grid.options).RelaxionBrightness(&list);
    // The brighter right image is lowered and the left one raised: 5 - (-4) = 9 of the 10 levels
    // are evened out, which leaves one. Expecting 5 and -5 here would be wrong.
    EXPECT_EQ(grid.At(0, 0)->m_lBrightness, 5);
    EXPECT_EQ(grid.At(1, 0)->m_lBrightness, -4);
}

// Entry i of d is how much brighter image i + 1 is than image i, with the last entry closing the
// loop. For {6, 0, 0} the sum is 6, so each join gives up 2 and leaves 4, -2, -2. The offsets 2,
// -2, 0 have just these steps: 2 - (-2) = 4, -2 - 0 = -2, 0 - 2 = -2.
TEST(BrightRelaxation, LoopOffsetsSpreadTheLoopErrorEvenly) {
    const struct {
        std::vector<long> d, offsets;
    } cases[] = {
        {{4, 4, 4, 4}, {0, 0, 0, 0}},  // all -4 before the mean is removed
        {{10, -10}, {5, -5}},
        {{6, 0, 0}, {2, -2, 0}},
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The fill value 99 appears in no expected result, so an entry that LoopOffsets fails to
        // write shows up in the comparison.
        std::vector<long> offsets(c.d.size(), 99);
        CBrightCorrection::LoopOffsets(c.d.data(), static_cast<long>(c.d.size()), offsets.data());
        EXPECT_EQ(offsets, c.offsets);
    }
    CBrightCorrection::LoopOffsets(nullptr, 0, nullptr);  // an empty row is no division by zero
}

// In the first case the plain means are 302 / 3 = 100.67 and 331 / 3 = 110.33. Cut separately they
// give 110 - 100 = 10, while cutting their difference of 9.67 would give 9. The last case expects
// 0 although the images are 90 levels apart: one extreme side is enough to drop a pair of pixels.
TEST(BrightMeasure, MeanGreyLevelsAreTruncatedApartAndExtremesLeftOut) {
    const struct {
        const char* name;
        Picture a, b;
        long difference;
    } cases[] = {
        {"truncated separately", Uniform(40, 30, 100, 101, 101), Uniform(40, 30, 111, 110, 110),
         10},
        {"darker right image", Uniform(40, 30, 150, 150, 150), Uniform(40, 30, 120, 120, 120), -30},
        {"saturated in both", Uniform(40, 30, 250, 250, 250), Uniform(40, 30, 252, 252, 252), 0},
        {"nearly black in one", Uniform(40, 30, 10, 10, 10), Uniform(40, 30, 100, 100, 100), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureGrid grid(STITCH_HORIZONTAL, 2, 1, {&c.a, &c.b});
        // The images are 40 wide, so an offset of 20 leaves an overlap of 20 columns by 30 rows.
        SetOffset(grid.At(0, 0), 20, 0);
        CBrightCorrection(&grid.options).MeasureBrightness(0, 0, 1, 0);
        EXPECT_EQ(grid.At(0, 0)->m_lBrightDiffRight, c.difference);
    }
}

TEST(BrightMeasure, PairsWithoutTwinsOrOverlapMeasureNothing) {
    const Picture a = Uniform(40, 30, 80, 80, 80), b = Uniform(40, 30, 120, 120, 120);
    PictureGrid grid(STITCH_VERTICAL, 1, 2, {&a, &b});
    // The old value 77 shows that a pair without twins is set back to 0 and not merely skipped.
    grid.At(0, 0)->m_lBrightDiffDown = 77;
    CBrightCorrection correction(&grid.options);
    correction.MeasureBrightness(0, 0, 0, 1);
    EXPECT_EQ(grid.At(0, 0)->m_lBrightDiffDown, 0);
    SetOffset(grid.At(0, 0), 0, 40, false);  // beyond the first image
    correction.MeasureBrightness(0, 0, 0, 1);
    EXPECT_EQ(grid.At(0, 0)->m_lBrightDiffDown, 0);
    // An offset of 20 in 30 rows leaves 10 shared rows, and 120 - 80 = 40 is measured. The same
    // object is used throughout, so the earlier empty results must not stick.
    SetOffset(grid.At(0, 0), 0, 20, false);
    correction.MeasureBrightness(0, 0, 0, 1);
    EXPECT_EQ(grid.At(0, 0)->m_lBrightDiffDown, 40);
}

// A coarsest level that cannot be had is a broken pyramid: the stage says so
// instead of stitching on with made-up offsets.
TEST(BrightCorrection, MissingCoarsestLevelIsReported) {
    const Picture a = Uniform(40, 30, 80, 80, 80), b = Uniform(40, 30, 140, 140, 140);
    for (bool panorama : {false, true}) {
        SCOPED_TRACE(panorama);
        PictureGrid grid(panorama ? STITCH_360 : STITCH_HORIZONTAL, 2, 1, {&a, &b});
        grid.options.m_lTopLevel = 1;  // only level 0 is held
        SetOffset(grid.At(0, 0), 10, 0);
        CBrightCorrection correction(&grid.options);
        EXPECT_EQ(panorama ? correction.PanoramaRun() : correction.Run(), StitchErrInput);
        // The same correction object runs again and has to pick up the changed level through the
        // options it was given. The nonzero offset below then proves that the second run measured
        // the 60 levels between the images.
        grid.options.m_lTopLevel = 0;
        EXPECT_EQ(panorama ? correction.PanoramaRun() : correction.Run(), 0);
        EXPECT_NE(grid.At(0, 0)->m_lBrightness, 0);
    }
}

// Mean grey level (0..255) of a stored rectangle of an element's level 0 plus its offset.
double MeanGrey(CStitchElement* e, long left, long top, long right, long bottom) {
    CImage image;
    // The image only borrows the element's layer. It is unlocked and then detached before
    // returning, so the same layer can be attached again for the next measurement.
    EXPECT_EQ(image.Attach(e->m_phLayer[0]), 0);
    EXPECT_EQ(image.Lock(), 0);
    double sum = 0;
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x) {
            const unsigned char* p = image.m_pBits + y * image.m_lRowBytes + 3 * x;
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    image.Unlock();
    image.Detach();
    // The right and bottom bounds are exclusive and the rectangle must not be empty, as its area
    // is the divisor. The offset is added to the mean without clamping to 0..255.
    return sum / ((right - left) * (bottom - top)) + e->m_lBrightness;
}

TEST(BrightCorrection, OffsetsEvenOutAnExposureChangeBetweenViewsOfAPhoto) {
    const Picture& photo = TestPhoto("village/image06.jpg", 256, 256);
    const int w = 120, h = 90, dx = 50;
    const Picture a = CutView(photo, 40, 60, w, h);
    const Picture b = CutView(photo, 40 + dx, 60, w, h, 0, {1.25, 1.25, 1.25}, {8, 8, 8});
    const Picture c = CutView(photo, 40 + 2 * dx, 60, w, h, 0, {0.8, 0.8, 0.8});
    for (long style : {STITCH_HORIZONTAL, STITCH_360}) {
        SCOPED_TRACE(style);
        PictureGrid grid(style, 3, 1, {&a, &b, &c});
        SetOffset(grid.At(0, 0), dx, 0);
        SetOffset(grid.At(1, 0), dx, 0);
        // Both rectangles show the same part of the photo: columns 50..119 of one view are columns
        // 0..69 of the next. Offsets are read at each call, so the same lambda serves before and
        // after the run.
        const auto gap = [&](long i) {
            return std::fabs(MeanGrey(grid.At(i, 0), dx, 0, w, h) -
                             MeanGrey(grid.At(i + 1, 0), 0, 0, w - dx, h));
        };
        const double before[] = {gap(0), gap(1)};
        CBrightCorrection correction(&grid.options);
        if (style == STITCH_360) {
            correction.PanoramaRun();
        } else {
            correction.Run();
        }
        for (long i = 0; i < 2; ++i) {
            // Without a clear difference at the start, the check for a drop to a third would say
            // little. In the 360 case the join from the last view back to the first has no twins,
            // and only the two inner pairs are checked.
            EXPECT_GT(before[i], 10.0);
            EXPECT_LT(gap(i), before[i] / 3) << "pair " << i;
        }
    }
}

TEST(BrightCorrection, SwitchedOffLeavesEveryOffsetAtZero) {
    const Picture a = Uniform(40, 30, 80, 80, 80), b = Uniform(40, 30, 140, 140, 140);
    for (bool panorama : {false, true}) {
        PictureGrid grid(panorama ? STITCH_360 : STITCH_HORIZONTAL, 2, 1, {&a, &b});
        grid.options.m_bBrightCorrect = 0;
        // Starting from 12 and -3 shows that a switched-off stage clears old offsets in both
        // modes, instead of returning early and leaving them in place.
        grid.At(0, 0)->m_lBrightness = 12;
        grid.At(1, 0)->m_lBrightness = -3;
        SetOffset(grid.At(0, 0), 10, 0);
        CBrightCorrection correction(&grid.options);
        panorama ? correction.PanoramaRun() : correction.Run();
        EXPECT_EQ(grid.At(0, 0)->m_lBrightness, 0);
        EXPECT_EQ(grid.At(1, 0)->m_lBrightness, 0);
    }
    PictureGrid empty(STITCH_360, 0, 1, {});
    CBrightCorrection(&empty.options).PanoramaRun();  // no images: nothing to divide
}

}  // namespace
