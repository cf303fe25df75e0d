/*
 * Runs keypoint detection and matching end to end on real photos. MatchPhotos loads two pictures
 * and passes them to MatchImages, which detects keypoints in both and returns the pairs with the
 * fitted affine. The tests expect consistent geometry from overlapping photos, no pairs from
 * unrelated ones, a known motion recovered from two windows of one photo, and identical results
 * from repeated runs.
 */
#include "photo_fixture.h"

#include <siftlib/SIFTMatching.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tessaro::testing {
namespace {

// Photos are reduced: matching quality is the point here, not full size.
constexpr int32_t kBoxWidth = 512;
constexpr int32_t kBoxHeight = 512;

// points holds two entries per pair, the first image's and then the second's. With no match, pairs
// stays 0.
struct MatchResult {
    int pairs = 0;
    std::vector<tagSIFTPOINT> points;
    SIFTAffine affine;
};

MatchResult MatchImages(const qim::codecs::DecodedImage& a, const qim::codecs::DecodedImage& b) {
    MatchResult result;
    ObjectPtr first = DetectImage(a);
    ObjectPtr second = DetectImage(b);
    // An ASSERT cannot be used in a function that returns a value. The recorded failure matters:
    // without it, a failed detection would return 0 pairs and look like success to the test that
    // expects no match.
    EXPECT_TRUE(first && second);
    if (first && second)
        result.pairs = SIFTMatching(first.get(), second.get(), result.points, &result.affine);
    return result;
}

MatchResult MatchPhotos(const char* a, const char* b) {
    const auto imageA = LoadPhoto(a, kBoxWidth, kBoxHeight);
    const auto imageB = LoadPhoto(b, kBoxWidth, kBoxHeight);
    EXPECT_GT(imageA.width, 0) << a;
    EXPECT_GT(imageB.width, 0) << b;
    return MatchImages(imageA, imageB);
}

TEST(SIFTPhotos, OverlappingPhotosGiveConsistentPairs) {
    const char* pairs[][2] = {
        {"slope/image01.jpg", "slope/image03.jpg"},
        {"village/image06.jpg", "village/image08.jpg"},
        {"forest/image10.jpg", "forest/image11.jpg"},
    };
    for (const auto& pair : pairs) {
        const MatchResult r = MatchPhotos(pair[0], pair[1]);
        ASSERT_GE(r.pairs, 5) << pair[0] << " / " << pair[1];
        ASSERT_EQ(r.points.size(), 2u * r.pairs);
        ASSERT_TRUE(IsPlausibleAffine(r.affine));
        float rotation, scaleX, scaleY, shear;
        r.affine.decompose(rotation, scaleX, scaleY, shear);
        // Hand-held neighbours: nearly the same scale, little roll.
        EXPECT_NEAR(scaleX, 1.0f, 0.15f) << pair[0];
        EXPECT_NEAR(scaleY, 1.0f, 0.15f) << pair[0];
        // 0.1 is in radians, a little under 6 degrees.
        EXPECT_LT(std::fabs(rotation), 0.1f) << pair[0];
        for (size_t i = 0; i < r.points.size(); i += 2) {
            float x, y;
            r.affine.Apply(static_cast<float>(r.points[i].x), static_cast<float>(r.points[i].y), x,
                           y);
            // One affine only approximates the change of view between two real photos, so the
            // margin is far wider than the 2 pixels allowed for the computed views below.
            EXPECT_LT(std::hypot(x - r.points[i + 1].x, y - r.points[i + 1].y), 10.0f) << pair[0];
        }
    }
}

TEST(SIFTPhotos, DistractorsMatchNoSet) {
    // The last entry pairs two of the photo sets with each other, so unrelated scenes are covered
    // as well as the distractors.
    const char* pairs[][2] = {
        {"distractors/image00.jpg", "slope/image01.jpg"},
        {"distractors/image09.jpg", "village/image07.jpg"},
        {"forest/image12.jpg", "distractors/image00.jpg"},
        {"slope/image03.jpg", "village/image06.jpg"},
    };
    for (const auto& pair : pairs) {
        const MatchResult r = MatchPhotos(pair[0], pair[1]);
        EXPECT_EQ(r.pairs, 0) << pair[0] << " / " << pair[1];
        EXPECT_TRUE(r.points.empty());
    }
}

TEST(SIFTPhotos, RecoversAKnownShiftAndRotation) {
    const auto photo = LoadPhoto("slope/image03.jpg", 640, 480);
    ASSERT_GT(photo.width, 0);
    const double cx = photo.width / 2.0;
    const double cy = photo.height / 2.0;
    // The first view is never turned; its window starts at (150, 110), the offset that the
    // expected mapping below adds back.
    const auto view = RotatedView(photo, 0.0, cx, cy, 150, 110, 320, 240);

    struct Case {
        double degrees;
        int32_t x0, y0;  // window of the second view in the turned photo
    } cases[] = {{0.0, 190, 95},
                 {4.0, 150, 110},
                 {-8.0, 170, 120}};  // the orientation gate allows about 11 degrees
    for (const Case& c : cases) {
        const double radians = c.degrees * std::numbers::pi / 180.0;
        const auto turned = RotatedView(photo, radians, cx, cy, c.x0, c.y0, 320, 240);
        const MatchResult r = MatchImages(view, turned);
        ASSERT_GE(r.pairs, 5) << c.degrees << " degrees";

        // Where a point of the first view lands in the second.
        const double co = std::cos(radians), si = std::sin(radians);
        auto expected = [&](double x, double y, double& ex, double& ey) {
            // Goes from the first window to photo coordinates, turns about the photo's centre,
            // then subtracts the second window's origin. At 0 degrees with the window at (190,
            // 95), point (160, 120) is (310, 230) in the photo and lands at (120, 135).
            const double dx = x + 150 - cx, dy = y + 110 - cy;
            ex = co * dx - si * dy + cx - c.x0;
            ey = si * dx + co * dy + cy - c.y0;
        };
        float rotation, scaleX, scaleY, shear;
        r.affine.decompose(rotation, scaleX, scaleY, shear);
        EXPECT_NEAR(rotation, radians, 0.3 * std::numbers::pi / 180.0) << c.degrees;
        EXPECT_NEAR(scaleX, 1.0f, 0.01f) << c.degrees;
        double ex, ey;
        // The centre of the 320 x 240 view, where the affine is held to half a pixel. The single
        // pairs get 2 pixels, as their points are rounded.
        expected(160, 120, ex, ey);
        float fx, fy;
        r.affine.Apply(160, 120, fx, fy);
        EXPECT_NEAR(fx, ex, 0.5) << c.degrees;
        EXPECT_NEAR(fy, ey, 0.5) << c.degrees;
        for (size_t i = 0; i < r.points.size(); i += 2) {
            expected(r.points[i].x, r.points[i].y, ex, ey);
            EXPECT_LT(std::hypot(ex - r.points[i + 1].x, ey - r.points[i + 1].y), 2.0) << c.degrees;
        }
    }
}

TEST(SIFTPhotos, RepeatsExactly) {
    const auto a = LoadPhoto("slope/image01.jpg", 400, 400);
    const auto b = LoadPhoto("slope/image03.jpg", 400, 400);
    const MatchResult first = MatchImages(a, b);
    // Detection runs again here too, so both it and the matching must be deterministic. The
    // comparisons are exact, with no tolerance even for the affine's shift.
    const MatchResult second = MatchImages(a, b);
    ASSERT_GT(first.pairs, 0);
    ASSERT_EQ(first.pairs, second.pairs);
    for (size_t i = 0; i < first.points.size(); ++i) {
        EXPECT_EQ(first.points[i].x, second.points[i].x);
        EXPECT_EQ(first.points[i].y, second.points[i].y);
    }
    EXPECT_EQ(first.affine.tx, second.affine.tx);
}

}  // namespace
}  // namespace tessaro::testing
