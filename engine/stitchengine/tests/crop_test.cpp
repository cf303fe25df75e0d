#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Mask.h"
#include "StitchBlend.h"
#include "StitchOptions.h"

namespace {

CMask MakeMask(long width, long height, const std::function<bool(long, long)>& covered) {
    CMask mask(width, height);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) mask.SetPixel(y, x, covered(x, y));
    return mask;
}

tagRECT Crop(const CMask* mask, long style) {
    CStitchOptions options;
    options.m_matrix.m_lStyle = style;
    return CStitchBlend(&options, 0).CropPictureRect(mask);
}

std::string Text(const tagRECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

bool AllCovered(const CMask& mask, const tagRECT& r) {
    for (long y = r.top; y < r.bottom; ++y)
        for (long x = r.left; x < r.right; ++x)
            if (!mask.GetPixel(y, x)) return false;
    return true;
}

TEST(Crop, RectangleForEachStyle) {
    const auto full = [](long, long) { return true; };
    const auto notch = [](long x, long y) { return !(y < 2 && (x == 5 || x == 6)); };
    // A row panorama's ragged top and bottom: images staggered by a few rows.
    const auto staggered = [](long x, long y) {
        const long shift = x < 20 ? 0 : x < 40 ? 3 : 1;
        return y >= 2 + shift && y < 30 + shift;
    };
    // An empty first fifth of rows and a gap splitting row 0.
    const auto emptyTop = [](long, long y) { return y >= 10; };
    const auto twoRuns = [](long x, long y) { return y > 0 || x < 8 || x > 11; };
    // Gaps reaching past the first fifth: no row (column) there bounds the crop.
    const auto deepGapInRows = [](long x, long y) { return !(x == 3 && y < 6); };
    const auto deepGapInColumns = [](long x, long y) { return !(y == 3 && x < 6); };
    // Six scans, each shifted and turned a little, in three columns and two
    // rows: an uneven outline whose rows and columns at the edges all fall short.
    const auto sixScans = [](long x, long y) {
        struct Scan {
            double cx, cy, turn;
        } scans[] = {{23.69, 25.10, -0.0009}, {46.86, 24.64, -0.0788}, {62.67, 14.72, 0.0080},
                     {20.23, 35.17, -0.0439}, {39.64, 36.68, 0.0562},  {64.98, 36.81, -0.0198}};
        for (const Scan& s : scans) {
            const double dx = x - s.cx, dy = y - s.cy;
            const double u = std::cos(s.turn) * dx + std::sin(s.turn) * dy;
            const double v = -std::sin(s.turn) * dx + std::cos(s.turn) * dy;
            if (std::fabs(u) < 20 && std::fabs(v) < 15) return true;
        }
        return false;
    };
    struct Case {
        const char* name;
        long width, height;
        std::function<bool(long, long)> covered;
        long style;
        std::string expected;
    } cases[] = {
        {"full, row", 16, 10, full, STITCH_HORIZONTAL, "0,0,16,10"},
        {"full, column", 16, 10, full, STITCH_VERTICAL, "0,0,16,10"},
        {"full, 360", 16, 10, full, STITCH_360, "0,0,16,10"},
        {"full, tile", 16, 10, full, STITCH_TILE, "0,0,16,10"},
        {"notch in the top rows, row", 20, 20, notch, STITCH_HORIZONTAL, "0,2,20,20"},
        {"notch in the top rows, column", 20, 20, notch, STITCH_VERTICAL, "0,2,20,20"},
        {"staggered images", 60, 40, staggered, STITCH_HORIZONTAL, "12,5,49,30"},
        // An empty reference row must not let empty rows bound the crop.
        {"empty top rows never bound the crop", 20, 20, emptyTop, STITCH_HORIZONTAL, "4,10,17,20"},
        {"a row of two runs never qualifies", 20, 20, twoRuns, STITCH_HORIZONTAL, "0,1,20,20"},
        {"360 keeps the full width", 20, 20, notch, STITCH_360, "0,2,20,20"},
        // The rules stop a fifth in; the rectangle then holds no uncovered pixel.
        {"gap past the first fifth, 360", 20, 20, deepGapInRows, STITCH_360, "0,6,20,20"},
        {"gap past the first fifth, column", 20, 20, deepGapInColumns, STITCH_VERTICAL,
         "6,0,20,20"},
        {"six turned scans, tile", 86, 53, sixScans, STITCH_TILE, "4,11,83,51"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMask mask = MakeMask(c.width, c.height, c.covered);
        const tagRECT r = Crop(&mask, c.style);
        EXPECT_EQ(Text(r), c.expected);
        EXPECT_TRUE(AllCovered(mask, r));
    }
}

TEST(Crop, CurvedFootprintOfARowCropsInsideTheCoveredPixels) {
    // Two images bowed like cylinder footprints, the second lower than the first.
    const auto covered = [](long x, long y) {
        const double u = (x % 100) / 100.0 - 0.5;
        const long bow = static_cast<long>(12 * u * u);
        const long shift = x < 100 ? 0 : 6;
        return y >= 5 + bow + shift && y < 75 - bow + shift;
    };
    const CMask mask = MakeMask(200, 90, covered);
    const tagRECT r = Crop(&mask, STITCH_HORIZONTAL);
    EXPECT_TRUE(AllCovered(mask, r)) << Text(r);
    EXPECT_GT(r.bottom - r.top, 50) << Text(r);
    EXPECT_GE(r.right - r.left, 190) << Text(r);
}

TEST(Crop, NullMaskOrUnknownStyleGivesTheEmptyRectangle) {
    const CMask mask = MakeMask(16, 10, [](long, long) { return true; });
    EXPECT_EQ(Text(Crop(nullptr, STITCH_HORIZONTAL)), "0,0,0,0");
    EXPECT_EQ(Text(Crop(&mask, 4)), "0,0,0,0");
    EXPECT_EQ(Text(Crop(&mask, -1)), "0,0,0,0");
}

}  // namespace
