// Corner detection, the 8x8 patch search and the point-twin list rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include <memory>

#include "Image.h"
#include "MatchRansac.h"
#include "MotionEstimation.h"
#include "RosenfeldCorner.h"
#include "StitchMatch.h"
#include "StitchOptions.h"

namespace {

using PixelFn = std::function<int(long x, long y)>;

// A locked 24-bit image whose three channels all take value(x, y).
class TestImage {
public:
    TestImage(long w, long h, const PixelFn& value) : image(w, h, 24) {
        EXPECT_EQ(image.Lock(), 0);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                unsigned char* p = image.m_pBits + y * image.m_lRowBytes + 3 * x;
                p[0] = p[1] = p[2] = static_cast<unsigned char>(std::clamp(value(x, y), 0, 255));
            }
    }
    ~TestImage() { image.Unlock(); }
    CImage image;
};

// Smooth, distinctive texture without flat parts, within 33..223 so that
// a brighter copy does not clip.
int Texture(long x, long y) {
    return static_cast<int>(128 + 45 * std::sin(x * 0.37 + std::cos(y * 0.21) * 2.0) +
                            40 * std::cos(y * 0.29 - x * 0.11) + 10 * std::sin(x * y * 0.003));
}

// Bright squares on black: each square's corners are corners.
int Squares(long x, long y) {
    const bool inside = (x % 30) >= 10 && (x % 30) < 20 && (y % 30) >= 10 && (y % 30) < 20;
    return inside ? 220 : 20;
}

int CornersIn(CImage* image, CCornerDetector::ImageRegion region, tagPOINT* out) {
    CRosenfeldCorner detector(image, region, CRosenfeldCorner::CRosenfeldParams{4, 1});
    return detector.GetCornerList(40, out);
}

TEST(RosenfeldCorner, FlatAndTinyRegionsHaveNoCorners) {
    TestImage flat(60, 50, [](long, long) { return 90; });
    TestImage squares(120, 90, Squares);
    tagPOINT out[40];
    EXPECT_EQ(CornersIn(&flat.image, {0, 59, 0, 49}, out), 0);
    EXPECT_EQ(CornersIn(&squares.image, {10, 13, 10, 30}, out), 0);  // 4 columns
}

TEST(RosenfeldCorner, CornersAreSpacedSortedAndInImageCoordinates) {
    TestImage squares(200, 160, Squares);
    const CCornerDetector::ImageRegion region{100, 199, 40, 159};
    tagPOINT out[40];
    const int n = CornersIn(&squares.image, region, out);
    ASSERT_GE(n, 3);
    const long d = 5;  // min(100, 120) / 20
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(out[i].x, region.m_lLeft + 2);
        EXPECT_LE(out[i].x, region.m_lRight - 2);
        EXPECT_GE(out[i].y, region.m_lTop + 2);
        EXPECT_LE(out[i].y, region.m_lBottom - 2);
        // Near a square's corner (at 10 or 20 within each 30-pixel cell).
        const long cx = out[i].x % 30, cy = out[i].y % 30;
        EXPECT_TRUE(std::min(std::labs(cx - 10), std::labs(cx - 20)) <= 2) << out[i].x;
        EXPECT_TRUE(std::min(std::labs(cy - 10), std::labs(cy - 20)) <= 2) << out[i].y;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(std::labs(out[i].x - out[j].x) <= d &&
                         std::labs(out[i].y - out[j].y) <= d);
    }
}

TEST(RosenfeldCorner, CandidatesTiedAtTheCapAreAllKept) {
    // A hundred equal squares and one brighter: the brighter square's corners
    // come first, and the 396 equal ones all stay although the cap is 80.
    TestImage image(300, 300, [](long x, long y) {
        const int v = Squares(x, y);
        return (x >= 130 && x < 140 && y >= 130 && y < 140) ? v + 35 : v;
    });
    CRosenfeldCorner detector(&image.image, {0, 299, 0, 299},
                              CRosenfeldCorner::CRosenfeldParams{4, 1});
    ASSERT_TRUE(detector.Run());
    ASSERT_GT(detector.m_nCorners, 0);
    for (int i = 1; i < detector.m_nCorners; ++i)
        EXPECT_GE(detector.m_pCorners[i - 1].strength, detector.m_pCorners[i].strength);
    const auto& first = detector.m_pCorners[0];
    EXPECT_TRUE(first.x >= 128 && first.x <= 141 && first.y >= 128 && first.y <= 141)
        << first.x << "," << first.y;
    EXPECT_GT(detector.m_nCorners, 80);
}

class PatchSearch : public ::testing::Test {
protected:
    PatchSearch() : match(&options) {}
    void SetUp() override {
        sourceImage = std::make_unique<TestImage>(120, 100, Texture);
        source = &sourceImage->image;
    }

    // Patches of `second`, searched for in `first` (the second moved by (7, -4)) around
    // predictions a few pixels off, are found where they moved to.
    void ExpectPatchesFoundMoved(CImage* second, CImage* first) {
        struct Case {
            tagPOINT inSecond;
            tagPOINT prediction;
        } cases[] = {{{40, 50}, {47, 46}}, {{60, 30}, {65, 27}}, {{80, 70}, {88, 66}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.inSecond.x);
            CStitchMatch::CutPatch(second, c.inSecond.x, c.inSecond.y, patch);
            tagPOINT p = c.prediction;
            const tagRECT rect{p.x - 10, p.y - 10, p.x + 11, p.y + 11};
            EXPECT_GE(match.SearchMatch(first, patch, rect, &p), 8.0);
            EXPECT_EQ(p.x, c.inSecond.x + 7);
            EXPECT_EQ(p.y, c.inSecond.y - 4);
        }
    }

    CStitchOptions options;
    CStitchMatch match;
    std::unique_ptr<TestImage> sourceImage;
    CImage* source = nullptr;
    tagRGBTRIPLE patch[8][8];
};

TEST_F(PatchSearch, FindsAShiftedBrighterPatchNearThePrediction) {
    // The second photo is the first moved by (7, -4) and 20 levels brighter.
    TestImage first(120, 100, [](long x, long y) { return Texture(x - 7, y + 4) + 20; });
    ExpectPatchesFoundMoved(source, &first.image);
}

TEST_F(PatchSearch, EachChannelIsComparedAgainstItsOwnMean) {
    // Blue, green and red with far apart means and their own structure: a window compared
    // against another channel's mean is a poor fit everywhere.
    const auto colour = [](long dx, long dy, int brighter) {
        auto picture = std::make_unique<CImage>(120, 100, 24);
        EXPECT_EQ(picture->Lock(), 0);
        for (long y = 0; y < 100; ++y)
            for (long x = 0; x < 120; ++x) {
                unsigned char* p = picture->m_pBits + y * picture->m_lRowBytes + 3 * x;
                p[0] = static_cast<unsigned char>(Texture(x - dx, y - dy) + brighter);
                p[1] = static_cast<unsigned char>(
                    std::min(255, 240 - Texture(x - dx + 9, y - dy) / 4 + brighter));
                p[2] = static_cast<unsigned char>(20 + Texture(x - dx, y - dy + 13) / 8 + brighter);
            }
        return picture;
    };
    const auto second = colour(0, 0, 0), first = colour(7, -4, 15);
    ExpectPatchesFoundMoved(second.get(), first.get());
    second->Unlock();
    first->Unlock();
}

TEST_F(PatchSearch, RefusesSmallRectsAndFlatPatches) {
    tagPOINT p{50, 50};
    CStitchMatch::CutPatch(source, 50, 50, patch);
    EXPECT_EQ(match.SearchMatch(source, patch, tagRECT{40, 40, 47, 60}, &p), 0.0);
    EXPECT_EQ(match.SearchMatch(source, patch, tagRECT{40, 40, 60, 47}, &p), 0.0);
    EXPECT_EQ(p.x, 50);

    TestImage nearlyFlat(40, 40, [](long x, long y) { return 100 + ((x + y) % 3); });
    CStitchMatch::CutPatch(&nearlyFlat.image, 20, 20, patch);
    EXPECT_EQ(match.SearchMatch(source, patch, tagRECT{30, 30, 70, 70}, &p), -1.0);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 50);
}

TEST_F(PatchSearch, ASingleWindowCountsOnlyAtThePrediction) {
    CStitchMatch::CutPatch(source, 50, 50, patch);
    // An 8 x 8 rectangle has one window, centred at (50, 50).
    tagPOINT p{50, 50};
    EXPECT_GT(match.SearchMatch(source, patch, tagRECT{46, 46, 54, 54}, &p), 8.0);
    EXPECT_EQ(p.x, 50);
    p = tagPOINT{52, 50};
    EXPECT_EQ(match.SearchMatch(source, patch, tagRECT{46, 46, 54, 54}, &p), -1.0);
}

TEST_F(PatchSearch, APoorFitIsRefusedWithoutMovingThePoint) {
    // Same structure, but the contrast of every value inverted: a large
    // mean absolute difference.
    TestImage inverted(120, 100, [](long x, long y) { return 255 - Texture(x, y); });
    CStitchMatch::CutPatch(source, 60, 50, patch);
    tagPOINT p{60, 50};
    EXPECT_EQ(match.SearchMatch(&inverted.image, patch, tagRECT{50, 40, 71, 61}, &p), -1.0);
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 50);
}

TEST_F(PatchSearch, RectanglesReachingOutsideTheImageAreClamped) {
    CStitchMatch::CutPatch(source, 5, 5, patch);
    tagPOINT p{5, 5};
    // The caller's rectangle runs past every edge.
    EXPECT_GT(match.SearchMatch(source, patch, tagRECT{-50, -50, 500, 500}, &p), 8.0);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);
}

TEST(StitchMatchLists, WrongTwinsAreRemovedInOrder) {
    CStitchOptions options;
    CStitchMatch match(&options);
    PointTwinList list{};
    const PointTwin twins[] = {
        {{50, 10}, {10, 10}},  // kept
        {{5, 10}, {10, 10}},   // left of its partner
        {{60, 40}, {20, 10}},  // 30 rows apart, a quarter of 100 is 25
        {{60, 34}, {20, 10}},  // kept: 24 rows apart
    };
    for (const PointTwin& t : twins) list.m_twin[list.m_lCount++] = t;
    match.RemoveWrongTwins(&list, 200, 100, 1);
    ASSERT_EQ(list.m_lCount, 2);
    EXPECT_EQ(list.m_twin[0].m_ptThis.x, 50);
    EXPECT_EQ(list.m_twin[1].m_ptThis.y, 34);

    PointTwinList down{};
    down.m_twin[down.m_lCount++] = PointTwin{{10, 50}, {10, 10}};
    down.m_twin[down.m_lCount++] = PointTwin{{10, 5}, {10, 10}};
    down.m_twin[down.m_lCount++] = PointTwin{{70, 50}, {10, 10}};
    match.RemoveWrongTwins(&down, 200, 100, 0);
    EXPECT_EQ(down.m_lCount, 1);
}

TEST(StitchMatchLists, DefaultTwinsFollowThePrediction) {
    CStitchOptions options;
    CStitchMatch match(&options);
    const tagRECT rect{10, 20, 40, 80};  // 30 wide, 60 high
    struct Case {
        unsigned long bRight;
        tagPOINT others[3];
    } cases[] = {{1, {{20, 40}, {30, 50}, {20, 60}}}, {0, {{20, 40}, {25, 60}, {30, 40}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bRight);
        PointTwinList list{};
        tagPOINT offset{100, -5};
        match.SetShiftDefaultFeatures(&list, rect, c.bRight, &offset);
        ASSERT_EQ(list.m_lCount, 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(list.m_twin[k].m_ptOther.x, c.others[k].x);
            EXPECT_EQ(list.m_twin[k].m_ptOther.y, c.others[k].y);
            EXPECT_EQ(list.m_twin[k].m_ptThis.x, c.others[k].x + 100);
            EXPECT_EQ(list.m_twin[k].m_ptThis.y, c.others[k].y - 5);
        }
    }
    // The offset may be the list's own first twin, as the matcher passes it.
    PointTwinList list{};
    list.m_lCount = 1;
    list.m_twin[0] = PointTwin{{100, -5}, {0, 0}};
    match.SetShiftDefaultFeatures(&list, rect, 1, &list.m_twin[0].m_ptThis);
    EXPECT_EQ(list.m_twin[2].m_ptThis.x, 120);
}

TEST(MatchRansac, CollinearPoints) {
    struct Case {
        std::vector<tagPOINT> points;
        bool collinear;
    } cases[] = {{{{0, 0}, {5, 0}, {10, 0}}, true},
                 {{{0, 0}, {5, 1}, {10, 0}}, true},
                 {{{0, 0}, {10, 0}, {5, 5}}, false},
                 {{{0, 0}, {5, 5}}, true},
                 {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {30, 0}}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CMatchRansac::IsCoLine(static_cast<int>(c.points.size()), c.points.data()),
                  c.collinear)
            << c.points.size();
}

TEST(MatchRansac, ConsistentTwinsPassAndOutliersGo) {
    // Twins of a 6-degree turn seen with focal length 400 at centres (100, 75).
    CStitchTransform R{
        {{std::cos(0.1), 0, -std::sin(0.1)}, {0, 1, 0}, {std::sin(0.1), 0, std::cos(0.1)}}};
    CStitchOptions options;
    CStitchMatch match(&options);
    PointTwinList list{};
    for (int k = 0; k < 12; ++k) {
        const tagPOINT q{static_cast<int32_t>(10 + 13 * k % 90),
                         static_cast<int32_t>(10 + 29 * k % 120)};
        list.m_twin[list.m_lCount++] =
            PointTwin{CMotionEstimation::RotatePoint(&R, 400, 0, q, 100, 75, 100, 75), q};
    }
    list.m_twin[5].m_ptThis.y += 30;  // an outlier
    const CMatchRansac ransac(100, 75, 100, 75, 400, false);
    PointTwinList first = list, second = list;
    EXPECT_EQ(match.StartUpRansac(ransac, &first), 1u);
    EXPECT_EQ(first.m_lCount, 11);
    for (long k = 0; k < first.m_lCount; ++k)
        EXPECT_NE(first.m_twin[k].m_ptThis.y, list.m_twin[5].m_ptThis.y);
    // The same twins give the same result every time.
    EXPECT_EQ(match.StartUpRansac(ransac, &second), 1u);
    EXPECT_EQ(second.m_lCount, first.m_lCount);
}

}  // namespace
