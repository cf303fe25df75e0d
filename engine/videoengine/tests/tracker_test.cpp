// The feature tracker: detection, measured motion, loss of features, the top-up rectangle
// and its interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "murella/murella.h"
#include "test_images.h"
#include "tracker/camera_tracker.h"

namespace murella {
namespace {

constexpr CmSize kFrame = {360, 240};

// A frame in the tracker's 24-bit blue-green-red layout (rows padded to 4 bytes) from a grey image.
std::vector<unsigned char> BgrFrame(const _tagIPLIMAGE* grey) {
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and get 16. At the 360
    // pixels of kFrame a row is 1080 bytes, so these tests run without padding.
    const size_t step = (size_t(grey->width) * 3 + 3) & ~size_t{3};
    std::vector<unsigned char> frame(step * grey->height);
    for (int y = 0; y < grey->height; ++y)
        for (int x = 0; x < grey->width; ++x)
            std::fill_n(&frame[y * step + x * 3], 3, testing::At(grey, x, y));
    return frame;
}

// Owns one tracker for the length of a test and feeds it grey images as colour frames. Creation
// must succeed for every format passed here, even one that matching refuses later.
struct Tracker {
    explicit Tracker(long format = ZMCM_FORMAT_BGR24) {
        EXPECT_EQ(ZMCM_CreateTracker(&t, kFrame.width, kFrame.height, format), 0);
    }
    ~Tracker() { ZMCM_DestroyTracker(&t); }
    long Match(const _tagIPLIMAGE* grey, long& dx, long& dy) {
        // All three channels carry the same grey value. The buffer lives only until the call
        // returns.
        std::vector<unsigned char> frame = BgrFrame(grey);
        return ZMCM_GlobalMatching(t, frame.data(), &dx, &dy);
    }
    _tagCAMERATRACKER* t = nullptr;
};

TEST(Tracker, FirstMatchingDetectsAndReportsNoMotion) {
    const testing::Image a = testing::PhotoView(900, 900, kFrame);
    const testing::Image b = testing::PhotoView(906.5, 896.5, kFrame);
    ASSERT_TRUE(a && b);
    Tracker tracker;
    // Start values other than 0 show that the first matching writes both results itself.
    long dx = 99, dy = 99;
    ASSERT_EQ(tracker.Match(a.get(), dx, dy), 0);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(tracker.t->featureCount, 8);
    EXPECT_EQ(tracker.t->trackedFrames, 1);
    // Content moved by (-6.5, 3.5): the truncated mean.
    ASSERT_EQ(tracker.Match(b.get(), dx, dy), 0);
    EXPECT_EQ(dx, -6);
    EXPECT_EQ(dy, 3);
    EXPECT_EQ(tracker.t->trackedFrames, 2);
    EXPECT_EQ(tracker.t->flowFlags, kCmFlowPyramidAReady);
}

// Bright 6 x 6 squares at the given top-left corners (fractions drawn by area coverage).
testing::Image Squares(const std::vector<CmPoint2D32f>& corners, float shiftX) {
    // Each pixel sums the area that the squares cover of it, capped at 1 where squares touch or
    // overlap. A corner at x = 200 shifted by -12.5 spans 187.5 to 193.5, so pixels 187 and 193
    // are half covered and get 128, and those between get 255 in fully covered rows. This gives
    // the tracker true half-pixel motion to measure.
    return testing::MakeGrey(kFrame, [&](int x, int y) {
        double v = 0;
        for (const CmPoint2D32f& c : corners) {
            const double left = c.x + shiftX;
            const double cover =
                std::max(0.0, std::min<double>(x + 1, left + 6) - std::max<double>(x, left)) *
                std::max(0.0, std::min<double>(y + 1, c.y + 6) - std::max<double>(y, c.y));
            v += cover;
        }
        return int(std::lround(std::min(1.0, v) * 255));
    });
}

TEST(Tracker, LosingAllButTwoFeaturesDetectsAgain) {
    // Eight squares near the top are detected (equal responses keep raster order): six at the
    // left edge, which leave the picture, and two that stay. Four more lie lower down.
    const std::vector<CmPoint2D32f> squares = {{4, 10},    {200, 12},  {4, 30},    {260, 32},
                                               {4, 50},    {4, 70},    {4, 90},    {4, 110},
                                               {150, 150}, {220, 170}, {290, 190}, {180, 210}};
    Tracker tracker;
    long dx = 0, dy = 0;
    ASSERT_EQ(tracker.Match(Squares(squares, 0).get(), dx, dy), 0);
    ASSERT_EQ(tracker.t->featureCount, 8);
    // The four lower squares start at row 150, so this bound proves that the detected features all
    // belong to the upper eight.
    for (long i = 0; i < 8; ++i) EXPECT_LT(tracker.t->previousPoints[i].y, 120);
    // Content 12.5 pixels to the left: six features are lost, the two left are too few.
    ASSERT_EQ(tracker.Match(Squares(squares, -12.5f).get(), dx, dy), 0);
    // A new detection has no earlier corners to measure from, so the frame counts as a first one
    // again: no motion and one tracked frame, although the content did move.
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(tracker.t->trackedFrames, 1);
    EXPECT_EQ(tracker.t->featureCount, 6);  // every square still in the picture
    // The next frame is measured against those corners.
    ASSERT_EQ(tracker.Match(Squares(squares, -25).get(), dx, dy), 0);
    // Measured from the shift of -12.5 to -25, the motion is -12.5, truncated to -12. Measuring
    // from the very first frame would give -25.
    EXPECT_EQ(dx, -12);
    EXPECT_EQ(dy, 0);
}

TEST(Tracker, TopUpRectangleLeavesOutTheStripTheContentCrosses) {
    struct Case {
        long dx;
        int x, width;
    };
    // The expected values fit a strip ten times the motion wide, with both the strip and the
    // rectangle limited to two thirds of the side, here 240. For -5 the rectangle starts at 50 and
    // keeps the full 240; for -20 it starts at 200 with 160 left; for -30 the start of 300 is cut
    // to 240, leaving 120. Positive motion keeps the start at 0 and shortens the far end: 20
    // leaves 360 - 200 = 160.
    const Case cases[] = {{3, 0, 240}, {-20, 200, 160}, {-30, 240, 120},
                          {0, 0, 240}, {20, 0, 160},    {-5, 50, 240}};
    for (const Case& c : cases) {
        const CmRect r = CM_TopUpRect(360, 240, c.dx, 0);
        EXPECT_EQ(r.x, c.x) << c.dx;
        EXPECT_EQ(r.width, c.width) << c.dx;
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.height, 160);
    }
    // The same rule on the height: 10 * 12 = 120 rows are left out at the top, and the other 120
    // remain.
    const CmRect vertical = CM_TopUpRect(360, 240, 0, -12);
    EXPECT_EQ(vertical.y, 120);
    EXPECT_EQ(vertical.height, 120);
}

TEST(Tracker, FeaturePointsOfTheFrameBefore) {
    const testing::Image a = testing::PhotoView(900, 900, kFrame);
    const testing::Image b = testing::PhotoView(902, 900, kFrame);
    ASSERT_TRUE(a && b);
    Tracker tracker;
    long dx, dy;
    ASSERT_EQ(tracker.Match(a.get(), dx, dy), 0);
    // Copied before the second matching, because the points asked for below must be those of the
    // first frame and not where they moved to. Reading eight relies on this view giving eight
    // features, as the first test checks.
    std::vector<CmPoint2D32f> detected(tracker.t->previousPoints, tracker.t->previousPoints + 8);
    ASSERT_EQ(tracker.Match(b.get(), dx, dy), 0);
    for (const long room : {3L, 8L}) {
        // Room for nine pairs filled with -1, one pair more than the largest request, so the entry
        // right after the last reported point shows whether the call wrote too far.
        std::vector<long> points(18, -1);
        // The count goes in as the room in points and comes back as the number written, which is
        // smaller when fewer features are left.
        long count = room;
        ASSERT_EQ(ZMCM_GetFeaturePoints(tracker.t, points.data(), &count), 0);
        EXPECT_EQ(count, std::min(room, tracker.t->featureCount));
        for (long i = 0; i < count; ++i) {
            EXPECT_EQ(points[2 * i], long(detected[i].x));
            EXPECT_EQ(points[2 * i + 1], long(detected[i].y));
        }
        EXPECT_EQ(points[2 * count], -1);
    }
}

TEST(Tracker, InterfaceRefusalsAndFormats) {
    EXPECT_EQ(ZMCM_CreateTracker(nullptr, 360, 240, 2), -2);
    _tagCAMERATRACKER* none = nullptr;
    ZMCM_DestroyTracker(&none);
    // Both a null tracker and a null address must be accepted without a crash; there is no result
    // to compare.
    ZMCM_DestroyTracker(nullptr);
    _tagCAMERATRACKER* t = nullptr;
    EXPECT_EQ(ZMCM_CreateTracker(&t, 0, 240, 2), -3);
    EXPECT_EQ(t, nullptr);

    const testing::Image a = testing::PhotoView(900, 900, kFrame);
    // The view starts 2.5 pixels further left, so the content moves right by 2.5, which truncates
    // to the 2 expected for both formats below.
    const testing::Image b = testing::PhotoView(897.5, 900, kFrame);
    ASSERT_TRUE(a && b);
    long dx = 5, dy = 5;
    {
        // Format 3 passes creation and is refused only when a frame is matched. Even then dx is
        // reset from 5 to 0.
        Tracker unsupported(3);
        std::vector<unsigned char> frame = BgrFrame(a.get());
        EXPECT_EQ(ZMCM_GlobalMatching(unsupported.t, frame.data(), &dx, &dy), -104);
        EXPECT_EQ(dx, 0);
        // Null arguments are reported ahead of the unsupported format: the same tracker now gives
        // -2 instead of -104.
        EXPECT_EQ(ZMCM_GlobalMatching(unsupported.t, nullptr, &dx, &dy), -2);
        EXPECT_EQ(ZMCM_GlobalMatching(nullptr, frame.data(), &dx, &dy), -2);
        long count = 1;
        EXPECT_EQ(ZMCM_GetFeaturePoints(unsupported.t, nullptr, &count), -2);
    }
    // Planar YUV: the luma plane is the picture; red-green-blue orders bytes the other way.
    for (const long format : {long(ZMCM_FORMAT_YUV_PLANAR), long(ZMCM_FORMAT_RGB24)}) {
        Tracker tracker(format);
        // A fresh tracker per format makes the first pass a detection and the second the
        // measurement, so dx and dy are checked only after the loop.
        for (const testing::Image* frame : {&a, &b}) {
            // The planar case hands over the luma bytes alone, so matching must not read any
            // chroma behind them. The red-green-blue case can reuse BgrFrame because its three
            // channels are equal.
            std::vector<unsigned char> pixels =
                format == ZMCM_FORMAT_RGB24
                    ? BgrFrame(frame->get())
                    : std::vector<unsigned char>((*frame)->imageData,
                                                 (*frame)->imageData + (*frame)->imageSize);
            ASSERT_EQ(ZMCM_GlobalMatching(tracker.t, pixels.data(), &dx, &dy), 0) << format;
        }
        EXPECT_EQ(dx, 2) << format;
        EXPECT_EQ(dy, 0) << format;
    }
}

}  // namespace
}  // namespace murella
