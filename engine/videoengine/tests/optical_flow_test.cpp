// The pyramidal optical flow on views of a real photo moved by known amounts, on hand-made
// images that it must give up on, and its argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flow/cm_corners.h"
#include "flow/cm_optical_flow.h"
#include "test_images.h"

namespace murella {
namespace {

using testing::Image;

constexpr CmSize kFrame = {360, 240};
constexpr CmSize kHalfWindow = {5, 5};
constexpr CmTermCriteria kTrackerCriteria = {kCmTermBoth, 10, 0.1f};
// A textured part of the photo.
constexpr double kLeft = 900, kTop = 900;

// The result of one tracking call; points, status and error run parallel to the start points,
// index by index.
struct Flow {
    int rc = 0;
    std::vector<CmPoint2D32f> points;
    std::vector<char> status;
    std::vector<float> error;
};

Flow Track(const _tagIPLIMAGE* a, const _tagIPLIMAGE* b, const std::vector<CmPoint2D32f>& from,
           int levels, CmArr* pyramidA = nullptr, CmArr* pyramidB = nullptr, int flags = 0) {
    // The outputs start with values that no test expects of a finished point (-1, 9 and -1), so a
    // status the tracker failed to write shows up as neither 0 nor 1. This filling also overwrites
    // any starting positions, which is why the test of initial guesses calls the tracker directly.
    Flow f;
    f.points.assign(from.size(), {-1, -1});
    f.status.assign(from.size(), 9);
    f.error.assign(from.size(), -1);
    f.rc = cmCalcOpticalFlowPyrLK(a, b, pyramidA, pyramidB, from.data(), f.points.data(),
                                  int(from.size()), kHalfWindow, levels, f.status.data(),
                                  f.error.data(), kTrackerCriteria, flags);
    return f;
}

// Corners of the view at least `margin` pixels inside it.
std::vector<CmPoint2D32f> InnerCorners(const _tagIPLIMAGE* image, int margin) {
    std::vector<CmPoint2D32f> corners(40);
    // The count goes in as the capacity of the array and comes back as the number of corners
    // found, so only the first count entries are valid afterwards.
    int count = int(corners.size());
    EXPECT_EQ(cmGoodFeaturesToTrack(image, corners.data(), &count, 0.1f, 10), 0);
    std::vector<CmPoint2D32f> inner;
    for (int i = 0; i < count; ++i) {
        const CmPoint2D32f c = corners[i];
        if (c.x >= margin && c.y >= margin && c.x < image->width - margin &&
            c.y < image->height - margin)
            inner.push_back(c);
    }
    return inner;
}

// 360 x 120 = 43200 bytes, enough for the 29280 that three padded levels of the frame need.
Image PyramidBuffer() {
    return Image(cmCreateImage({kFrame.width, kFrame.height / 2}, kCmDepth8U, 1));
}

TEST(OpticalFlow, RecoversKnownShiftsOfThePhoto) {
    struct Case {
        float dx, dy;
        int levels;
    };
    const Case cases[] = {{3, 0, 3}, {0, -2.5f, 3}, {1.25f, 0.75f, 3}, {-7.5f, 4, 3}};
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    ASSERT_TRUE(a);
    // The margin of 16 exceeds the largest shift plus the half window, 7.5 + 5 = 12.5, so the
    // windows stay inside both images and border handling has no part in the result.
    const std::vector<CmPoint2D32f> corners = InnerCorners(a.get(), 16);
    // Guards the loops below from passing on an empty or nearly empty list of corners.
    ASSERT_GE(corners.size(), 8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.dx << ", " << c.dy);
        // The view moves against the wanted shift: starting it 3 pixels further left makes the
        // content appear 3 pixels further right. The subtraction therefore yields a motion of +dx,
        // +dy.
        const Image b = testing::PhotoView(kLeft - c.dx, kTop - c.dy, kFrame);
        const Flow f = Track(a.get(), b.get(), corners, c.levels);
        ASSERT_EQ(f.rc, 0);
        for (size_t i = 0; i < corners.size(); ++i) {
            EXPECT_EQ(f.status[i], 1) << "point " << i;
            EXPECT_NEAR(f.points[i].x - corners[i].x, c.dx, 0.1) << "point " << i;
            EXPECT_NEAR(f.points[i].y - corners[i].y, c.dy, 0.1) << "point " << i;
        }
    }
}

TEST(OpticalFlow, LargeShiftNeedsThePyramid) {
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    // This view offset moves the content by -7.5, +4, the same shift that the previous test
    // recovers with 3 levels. Here the level count is 0.
    const Image b = testing::PhotoView(kLeft + 7.5, kTop - 4, kFrame);
    ASSERT_TRUE(a && b);
    const std::vector<CmPoint2D32f> corners = InnerCorners(a.get(), 16);
    ASSERT_GE(corners.size(), 8u);
    const Flow f = Track(a.get(), b.get(), corners, 0);
    ASSERT_EQ(f.rc, 0);
    int recovered = 0;
    for (size_t i = 0; i < corners.size(); ++i)
        recovered += f.status[i] && std::hypot(f.points[i].x - corners[i].x + 7.5f,
                                               f.points[i].y - corners[i].y - 4) < 0.1f;
    // Some corners may still be found by luck, so the test asks only that fewer than half are.
    // With 9 corners the integer division gives 4, which allows at most 3.
    EXPECT_LT(recovered, int(corners.size()) / 2);
}

TEST(OpticalFlow, PointOnAPureHorizontalEdgeIsLost) {
    // The brightness depends on y alone, so the horizontal gradient is zero everywhere and the
    // motion along the edge cannot be determined. The points must be given up even though the edge
    // visibly moves down by two rows.
    const Image a = testing::MakeGrey(kFrame, [](int, int y) { return y < 120 ? 40 : 210; });
    const Image b = testing::MakeGrey(kFrame, [](int, int y) { return y < 122 ? 40 : 210; });
    ASSERT_TRUE(a && b);
    const Flow f = Track(a.get(), b.get(), {{180, 120}, {180.5f, 119.5f}}, 3);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.status, (std::vector<char>{0, 0}));
    EXPECT_FLOAT_EQ(f.points[0].x, 180);  // a lost point keeps its start
    EXPECT_FLOAT_EQ(f.points[0].y, 120);
}

TEST(OpticalFlow, PointNearTheBorderIsStillTracked) {
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    const Image b = testing::PhotoView(kLeft - 1, kTop - 0.5, kFrame);
    ASSERT_TRUE(a && b);
    // With a half window of 5 each of these windows leaves the image on one side: x = 2 reaches
    // back to -3, and y = 238 reaches 243 in a frame whose last row is 239. The tolerance is 0.5
    // instead of 0.1, as part of each window has no real pixels.
    const std::vector<CmPoint2D32f> nearBorder = {{2, 120}, {357, 60}, {100, 1}, {200, 238}};
    const Flow f = Track(a.get(), b.get(), nearBorder, 3);
    ASSERT_EQ(f.rc, 0);
    for (size_t i = 0; i < nearBorder.size(); ++i) {
        EXPECT_EQ(f.status[i], 1) << "point " << i;
        EXPECT_NEAR(f.points[i].x - nearBorder[i].x, 1, 0.5) << "point " << i;
        EXPECT_NEAR(f.points[i].y - nearBorder[i].y, 0.5, 0.5) << "point " << i;
    }
}

TEST(OpticalFlow, PointCarriedOutOfTheImageIsLost) {
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    const Image b = testing::PhotoView(kLeft + 14, kTop, kFrame);  // content moves 14 pixels left
    ASSERT_TRUE(a && b);
    // A margin of 0 keeps the corners near the left edge, which are the ones wanted here.
    const std::vector<CmPoint2D32f> corners = InnerCorners(a.get(), 0);
    std::vector<CmPoint2D32f> leaving;
    for (const CmPoint2D32f& c : corners)
        if (c.x < 10) leaving.push_back(c);
    // Keeps the list from being empty whatever corners the photo has; this point would land at x =
    // 4 - 14 = -10. Corners with x below 10 would end up left of -4.
    leaving.push_back({4, 100});
    const Flow f = Track(a.get(), b.get(), leaving, 3);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.status, std::vector<char>(leaving.size(), 0));
}

TEST(OpticalFlow, ReadyPyramidsGiveTheSameResults) {
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    const Image b = testing::PhotoView(kLeft - 2.25, kTop + 1.5, kFrame);
    const Image c = testing::PhotoView(kLeft - 4.5, kTop + 3, kFrame);
    Image pyramidA = PyramidBuffer(), pyramidB = PyramidBuffer();
    ASSERT_TRUE(a && b && c && pyramidA && pyramidB);
    const std::vector<CmPoint2D32f> corners = InnerCorners(a.get(), 16);
    // This call must come first: without ready flags it builds both pyramids into the buffers,
    // which the next call then only reads.
    const Flow built = Track(a.get(), b.get(), corners, 3, pyramidA.get(), pyramidB.get(), 0);
    const Flow reused = Track(a.get(), b.get(), corners, 3, pyramidA.get(), pyramidB.get(),
                              kCmFlowPyramidAReady | kCmFlowPyramidBReady);
    const Flow unbuffered = Track(a.get(), b.get(), corners, 3);
    for (const Flow* f : {&reused, &unbuffered}) {
        ASSERT_EQ(f->rc, 0);
        EXPECT_EQ(f->status, built.status);
        for (size_t i = 0; i < corners.size(); ++i) {
            // Compared exactly, not within a tolerance, because a stored pyramid must hold the
            // same pixels as one built on the fly.
            EXPECT_EQ(f->points[i].x, built.points[i].x);
            EXPECT_EQ(f->points[i].y, built.points[i].y);
            EXPECT_EQ(f->error[i], built.error[i]);
        }
    }
    // As a tracker does: the second image's pyramid serves as the first of the next pair.
    const Flow chained = Track(b.get(), c.get(), built.points, 3, pyramidB.get(), pyramidA.get(),
                               kCmFlowPyramidAReady);
    // Tracks the same pair without buffers as the reference. The chained call read the pyramid of
    // b from pyramidB and was free to overwrite pyramidA with that of c, so swapping the two
    // buffers at each step saves building one pyramid per pair.
    const Flow fresh = Track(b.get(), c.get(), built.points, 3);
    EXPECT_EQ(chained.status, fresh.status);
    for (size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(chained.points[i].x, fresh.points[i].x);
        EXPECT_EQ(chained.points[i].y, fresh.points[i].y);
    }
}

TEST(OpticalFlow, InitialGuessesAreWhereTheSearchStarts) {
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    const Image b = testing::PhotoView(kLeft - 12, kTop + 9, kFrame);
    ASSERT_TRUE(a && b);
    const std::vector<CmPoint2D32f> corners = InnerCorners(a.get(), 24);
    std::vector<CmPoint2D32f> guesses;
    // The true motion is +12, -9, and the guesses start at +11, -8, one pixel off in each
    // direction. The search runs on the full-size image only, so the guess has to cover the large
    // part of the motion.
    for (const CmPoint2D32f& p : corners) guesses.push_back({p.x + 11, p.y - 8});
    std::vector<char> status(corners.size());
    // The guesses array is both input and output: the tracker replaces each start with the
    // position it found. The error array may be null when it is not wanted.
    ASSERT_EQ(
        cmCalcOpticalFlowPyrLK(a.get(), b.get(), nullptr, nullptr, corners.data(), guesses.data(),
                               int(corners.size()), kHalfWindow, 0, status.data(), nullptr,
                               kTrackerCriteria, kCmFlowInitialGuesses),
        0);
    for (size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(status[i], 1);
        EXPECT_NEAR(guesses[i].x - corners[i].x, 12, 0.1);
        EXPECT_NEAR(guesses[i].y - corners[i].y, -9, 0.1);
    }
}

TEST(OpticalFlow, HighContrastCheckerIsFollowed) {
    // 0/255 cells two pixels wide: inside a cell every |Ix| of a window row is near its
    // largest, so the row's sum of Ix^2 in Q14 passes 2^31. The cells are 8 rows high so
    // that most window rows lie inside one.
    const auto checker = [](int shift) {
        // The 8 keeps x + 8 - shift positive at x = 0, where a negative value would round towards
        // zero in the division and spoil the first cell. The pattern repeats every 4 pixels, so a
        // shift of 1 is nearer than the equally good match 3 pixels the other way.
        return testing::MakeGrey(
            {64, 64}, [shift](int x, int y) { return (((x + 8 - shift) / 2 + y / 8) & 1) * 255; });
    };
    const Image a = checker(0), b = checker(1);
    ASSERT_TRUE(a && b);
    const std::vector<CmPoint2D32f> points = {{20, 20}, {31, 28}, {40, 41}};
    const Flow f = Track(a.get(), b.get(), points, 0);
    ASSERT_EQ(f.rc, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(f.status[i], 1) << "point " << i;
        EXPECT_NEAR(f.points[i].x - points[i].x, 1, 0.1) << "point " << i;
        EXPECT_NEAR(f.points[i].y - points[i].y, 0, 0.1) << "point " << i;
    }
}

TEST(OpticalFlow, ArgumentCodes) {
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    const Image b = testing::PhotoView(kLeft, kTop, kFrame);
    const Image narrower = testing::PhotoView(kLeft, kTop, {352, 240});
    const Image colour(cmCreateImage(kFrame, kCmDepth8U, 3));
    const Image pyramid = PyramidBuffer();
    const Image tooSmall(cmCreateImage({kFrame.width, kFrame.height / 3}, kCmDepth8U, 1));
    ASSERT_TRUE(a && b && narrower && colour && pyramid && tooSmall);
    CmPoint2D32f from[1] = {{100, 100}}, to[1];
    char status[1];
    // One row holds the arguments that vary; the first image, the start point and the second
    // pyramid stay the same. Apart from the rows on the order of checks, each refused row spoils
    // one thing in the good call.
    struct Case {
        const char* what;
        const CmArr* b;
        CmArr* pyramidA;
        CmSize window;
        int levels, count;
        CmTermCriteria criteria;
        int flags, code;
    };
    // Two rows have two bad arguments to fix which is reported: a half window of 1 together with
    // level count -1 gives -1 and not -11. The small pyramid has 360 x 80 = 28800 bytes, fewer
    // than the 29280 needed.
    const Case cases[] = {
        {"good", b.get(), pyramid.get(), kHalfWindow, 3, 1, kTrackerCriteria, 0, 0},
        {"flags 8", b.get(), nullptr, kHalfWindow, 3, 1, kTrackerCriteria, 8, -9},
        {"flags -1", b.get(), nullptr, kHalfWindow, 3, 1, kTrackerCriteria, -1, -9},
        {"ready without buffer", b.get(), nullptr, kHalfWindow, 3, 1, kTrackerCriteria, 1, -9},
        {"criteria type 0", b.get(), nullptr, kHalfWindow, 3, 1, {0, 10, 0.1f}, 0, -9},
        {"half window 1", b.get(), nullptr, {1, 5}, 3, 1, kTrackerCriteria, 0, -1},
        {"levels -1", b.get(), nullptr, kHalfWindow, -1, 1, kTrackerCriteria, 0, -11},
        {"count 0", b.get(), nullptr, kHalfWindow, 3, 0, kTrackerCriteria, 0, -11},
        {"unequal sizes", narrower.get(), nullptr, kHalfWindow, 3, 1, kTrackerCriteria, 0, -105},
        {"three channels", colour.get(), nullptr, kHalfWindow, 3, 1, kTrackerCriteria, 0, -104},
        {"pyramid too small", b.get(), tooSmall.get(), kHalfWindow, 3, 1, kTrackerCriteria, 0, -14},
        {"null image", nullptr, nullptr, kHalfWindow, 3, 1, kTrackerCriteria, 0, -2},
        // In the order of the checks: a size mismatch is reported before a bad flag.
        {"size before flags", narrower.get(), nullptr, kHalfWindow, 3, 1, kTrackerCriteria, 8,
         -105},
        {"window before levels", b.get(), nullptr, {1, 1}, -1, 1, kTrackerCriteria, 0, -1},
    };
    for (const Case& c : cases) {
        // Set again before every call, since the good case writes both outputs and would hide
        // whether a later refusal touched them.
        to[0] = {-7, -7};
        status[0] = 9;
        EXPECT_EQ(cmCalcOpticalFlowPyrLK(a.get(), c.b, c.pyramidA, nullptr, from, to, c.count,
                                         c.window, c.levels, status, nullptr, c.criteria, c.flags),
                  c.code)
            << c.what;
        if (c.code != 0) {
            EXPECT_EQ(status[0], 9) << c.what << ": no point is touched";
            EXPECT_EQ(to[0].x, -7) << c.what;
        }
    }
}

// Each level halves the size and pads its width: 180 becomes 184, 90 becomes 96 and 45 becomes 48.
// The sum is 22080 + 5760 + 1440 = 29280 bytes.
TEST(OpticalFlow, PyramidBufferSizeCountsEveryLevelRow) {
    // Level rows are padded to multiples of 8, so three levels of 360 x 240 need more than
    // a third of the frame.
    EXPECT_EQ(icmPyramidBytes({360, 240}, 3), 184 * 120 + 96 * 60 + 48 * 30);
    EXPECT_EQ(icmPyramidBytes({360, 240}, 0), 0);
    const Image a = testing::PhotoView(kLeft, kTop, kFrame);
    // 28800 bytes, 480 short of the need. As a one-row matrix it also shows that a buffer is
    // judged by its bytes and need not be shaped like an image.
    const testing::Mat third(cmCreateMat(1, 360 * 240 / 3, CmMakeType(kCm8U, 1)));
    ASSERT_TRUE(a && third);
    CmPoint2D32f from[1] = {{100, 100}}, to[1];
    char status[1];
    EXPECT_EQ(cmCalcOpticalFlowPyrLK(a.get(), a.get(), third.get(), nullptr, from, to, 1,
                                     kHalfWindow, 3, status, nullptr, kTrackerCriteria, 0),
              -14);
}

}  // namespace
}  // namespace murella
