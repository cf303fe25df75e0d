// Ground truth: views rendered from a real photo by known camera turns (the
// photo seen as a flat scene, or wrapped round a full-circle cylinder about
// the camera for the 360 row)
// are stitched, and every neighbouring pair of warped images agrees in its
// overlap: the panorama shows each scene point in one place, with no step at
// the seams. The crop holds covered pixels only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "Image.h"
#include "Mask.h"
#include "Rect.h"
#include "StitchOptions.h"
#include "photo_views.h"

namespace {

constexpr double kDegree = 3.141592653589793 / 180;
// Fill colour 0x00BBGGRR = magenta: no photo pixel here has it.
constexpr long kFill = 0xFF00FF;

double Sample(const Picture& p, double x, double y, int channel, bool wrapX) {
    if (wrapX) x = std::fmod(std::fmod(x, p.width) + p.width, p.width);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int xx, int yy) {
        if (wrapX) xx = (xx % p.width + p.width) % p.width;
        xx = std::clamp(xx, 0, p.width - 1);
        yy = std::clamp(yy, 0, p.height - 1);
        return double(p.pixels[(size_t(yy) * p.width + xx) * 3 + channel]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// A W x H view with focal length f, turned by yaw (about the vertical,
// positive to the left) and then pitch (positive up), of the photo seen as a plane at distance planeF (or, with
// cylinder, wrapped round a full circle).
Picture RotatedView(const Picture& src, bool cylinder, double planeF, double yawDeg,
                    double pitchDeg, int W, int H, double f) {
    Picture v;
    v.width = W;
    v.height = H;
    v.pixels.resize(size_t(W) * H * 3);
    const double cy = std::cos(yawDeg * kDegree), sy = std::sin(yawDeg * kDegree);
    const double cp = std::cos(pitchDeg * kDegree), sp = std::sin(pitchDeg * kDegree);
    const double radius = src.width / (2 * 3.141592653589793);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Camera ray, y up; pitch about x, then yaw about y.
            const double rx = x - (W - 1) * 0.5, ry = (H - 1) * 0.5 - y, rz = -f;
            const double py = ry * cp - rz * sp, pz = ry * sp + rz * cp;
            const double dx = rx * cy + pz * sy, dz = -rx * sy + pz * cy, dy = py;
            double sxp, syp;
            if (cylinder) {
                const double theta = std::atan2(dx, -dz);
                sxp = theta * radius + src.width / 2.0;
                syp = (src.height - 1) * 0.5 - radius * dy / std::hypot(dx, dz);
            } else {
                sxp = (src.width - 1) * 0.5 + planeF * dx / -dz;
                syp = (src.height - 1) * 0.5 - planeF * dy / -dz;
            }
            for (int c = 0; c < 3; ++c)
                v.pixels[(size_t(y) * W + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(Sample(src, sxp, syp, c, cylinder)));
        }
    return v;
}

struct Turn {
    double yaw, pitch;
};

// Grid rows run up the picture: rows are counted in the bottom-up order of
// the pictures' rows, so row 0 holds the views turned lowest.
struct GroundTruthCase {
    const char* name;
    tagStitchStyle style;
    long cols, rows;
    bool cylinder;
    int width, height;
    double focal;
    std::vector<Turn> turns;  // row-major over the grid
};

// Mean absolute difference of two kept warped images over the pixels both cover.
double PairDifference(CStitchOptions& o, const tagRECT& ra, long imageA, long maskA,
                      const CStitchElement& b, long& common) {
    CImage ia, ib;
    CMask ma, mb;
    common = 0;
    if (!o.m_fileManager.LoadImageFile(imageA, &ia) || !o.m_fileManager.LoadMaskFile(maskA, &ma) ||
        !o.m_fileManager.LoadImageFile(b.m_lWarpImageFile, &ib) ||
        !o.m_fileManager.LoadMaskFile(b.m_lWarpMaskFile, &mb) || ia.Lock() || ib.Lock())
        return 1e9;
    tagRECT both;
    IntersectRect(&both, &ra, &b.m_rcWarp);
    double sum = 0;
    for (long y = both.top; y < both.bottom; ++y)
        for (long x = both.left; x < both.right; ++x) {
            const unsigned long ya = y - ra.top, xa = x - ra.left;
            const unsigned long yb = y - b.m_rcWarp.top, xb = x - b.m_rcWarp.left;
            if (!ma.GetPixel(ya, xa) || !mb.GetPixel(yb, xb)) continue;
            const uint8_t* pa = ia.m_pBits + ya * ia.m_lRowBytes + 3 * xa;
            const uint8_t* pb = ib.m_pBits + yb * ib.m_lRowBytes + 3 * xb;
            for (int c = 0; c < 3; ++c) sum += std::abs(int(pa[c]) - int(pb[c]));
            ++common;
        }
    ia.Unlock();
    ib.Unlock();
    return common ? sum / (3.0 * common) : 1e9;
}

class GroundTruth : public ::testing::TestWithParam<GroundTruthCase> {};

TEST_P(GroundTruth, NeighboursAgreeInTheirOverlapAndTheCropIsCovered) {
    const GroundTruthCase& c = GetParam();
    const Picture& src = c.cylinder ? TestPhoto("slope/image05.jpg") : TestPhoto("slope/image02.jpg", 1024, 768);
    PictureHost host;
    std::vector<std::string> names;
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < c.turns.size(); ++i) {
        names.push_back("turn" + std::to_string(i));
        host.Add(names.back(), RotatedView(src, c.cylinder, 700, c.turns[i].yaw, c.turns[i].pitch,
                                           c.width, c.height, c.focal));
        sizes.push_back(tagPOINT{c.width, c.height});
    }
    auto slots = PathSlots(names);
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(c.style, OUTPUT_FULL, 0, &table);
    ASSERT_TRUE(h);
    ASSERT_EQ(PSLoadImages(h, static_cast<long>(names.size()), paths, sizes.data()), 0);
    long cols = c.cols, rows = c.rows;
    DIBHandle result = nullptr;
    tagRECT crop{};
    tagRECT* overlaps = nullptr;
    unsigned short** seams = nullptr;
    long overlapCount = 0, seamCount = 0;
    ASSERT_EQ(PSAutoStitch(h, kFill, &cols, &rows, paths, &result, &overlaps, &overlapCount, &seams,
                           &seamCount, &crop),
              0);
    EXPECT_EQ(cols * rows, c.cols * c.rows) << "every view is used";
    // One overlap and one seam per neighbouring pair, the closing pair of a
    // circle included; a grid adds the seams between its row strips.
    const long n = c.cols * c.rows;
    const long pairs = c.style == STITCH_360 ? n : c.style == STITCH_TILE ? (c.cols + 1) * c.rows - 2 : n - 1;
    EXPECT_EQ(overlapCount, pairs);
    EXPECT_EQ(seamCount, c.style == STITCH_TILE ? n - 1 : pairs);
    for (long i = 0; i < seamCount; ++i) EXPECT_TRUE(seams[i]) << "seam " << i;

    CStitchMatrix& m = h->m_matrix;
    for (long r = 0; r < m.m_lRows; ++r)
        for (long col = 0; col < m.m_lCols; ++col) {
            const CStitchElement* e = m.GetElement(col, r);
            ASSERT_TRUE(e);
            const bool closing = c.style == STITCH_360 && col == m.m_lCols - 1;
            const CStitchElement* right = m.GetElement(closing ? 0 : col + 1, r);
            const CStitchElement* down = m.GetElement(col, r + 1);
            for (const CStitchElement* n : {right, down}) {
                if (!n) continue;
                SCOPED_TRACE(testing::Message() << "cell " << col << "," << r << (n == down ? " down" : " right"));
                long common = 0;
                const bool wrapped = closing && n == right;
                const double mae = PairDifference(*h, wrapped ? e->m_rcExtra : e->m_rcWarp,
                                                  wrapped ? e->m_lExtraImageFile : e->m_lWarpImageFile,
                                                  wrapped ? e->m_lExtraMaskFile : e->m_lWarpMaskFile, *n, common);
                EXPECT_GT(common, 500);
                EXPECT_LT(mae, 3.0);
            }
        }

    // The crop holds no pixel left at the fill colour.
    int32_t width = 0, height = 0;
    std::memcpy(&width, *result + 4, 4);
    std::memcpy(&height, *result + 8, 4);
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t{3};
    const auto* bits = reinterpret_cast<const uint8_t*>(*result + 40);
    // The crop reaches beyond one view along the turn.
    if (c.style == STITCH_VERTICAL)
        ASSERT_GT(crop.bottom - crop.top, c.height);
    else
        ASSERT_GT(crop.right - crop.left, c.width);
    long uncovered = 0;
    for (long y = crop.top; y < crop.bottom; ++y)
        for (long x = crop.left; x < crop.right; ++x) {
            const uint8_t* p = bits + y * rowBytes + 3 * x;
            uncovered += p[0] == 255 && p[1] == 0 && p[2] == 255;
        }
    EXPECT_EQ(uncovered, 0);
    PSReleaseStitch(h);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, GroundTruth,
    ::testing::Values(
        GroundTruthCase{"row", STITCH_HORIZONTAL, 3, 1, false, 320, 240, 400,
                        {{18, 0}, {0, 0}, {-18, 0}}},
        GroundTruthCase{"column", STITCH_VERTICAL, 1, 3, false, 320, 240, 400,
                        {{0, -20}, {0, 0}, {0, 20}}},
        GroundTruthCase{"tile", STITCH_TILE, 3, 3, false, 320, 240, 400,
                        {{16, -12}, {0, -12}, {-16, -12}, {16, 0}, {0, 0}, {-16, 0}, {16, 12}, {0, 12}, {-16, 12}}},
        GroundTruthCase{"circle", STITCH_360, 8, 1, true, 360, 270, 326,
                        {{0, 0}, {-45, 0}, {-90, 0}, {-135, 0}, {-180, 0}, {-225, 0}, {-270, 0}, {-315, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
