// Coarse colour tables: the choice of the reference image, progress, and
// chained tables that even out colour casts between views of a real photo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CoarseColorCorrection.h"
#include "Host.h"
#include "Image.h"
#include "photo_views.h"

namespace {

using ImageHist = CCoarseColorCorrection::ImageHist;

// Three equal counts per bin over lo..hi, and weight at peak that places the median there.
void Band(ImageHist& h, int lo, int hi, int peak) {
    std::memset(h, 0, sizeof(ImageHist));
    for (int k = 0; k < 3; ++k) {
        for (int v = lo; v <= hi; ++v) h[k][v] = 3;
        // The extra 300 counts outweigh the imbalance between the two sides of the peak. For
        // 20..220 with peak 100 there are 240 counts below and 303 in the peak bin; half of the
        // 903 in total is 451.5, which falls in that bin.
        h[k][peak] += 300;
    }
}

// Both bounds are inclusive. With a negative lo the other two values are ignored.
struct Entry {
    int lo, hi, peak;  // lo < 0: no counts at all
};

// In the first case both entries of range 250 are passed over, and entry 3 with range 120 beats
// entry 0 with range 100. In the third, ranges 200 and 195 differ by less than a tenth, so the
// median of 150 beats that of 100 although its range is narrower.
TEST(CoarseColorReference, WidestRangeWithTolerancesAndTheSecondChoice) {
    const struct {
        const char* name;
        std::vector<Entry> entries;
        long index;
    } cases[] = {
        {"row of three: the widest image is left out, the next widest wins",
         {{50, 150, 100}, {0, 250, 120}, {0, 250, 120}, {60, 180, 100}},
         3},
        {"two entries: the first choice", {{50, 150, 100}, {20, 220, 100}}, 1},
        {"ranges within a tenth: the higher median", {{20, 220, 100}, {25, 220, 150}}, 1},
        {"ranges within a tenth, equal medians: the earlier", {{20, 220, 100}, {25, 220, 100}}, 0},
        {"an entry without counts is never the reference", {{-1, 0, 0}, {100, 150, 120}}, 1},
        {"nothing counted at all", {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ImageHist> hists(c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            if (c.entries[i].lo < 0)
                std::memset(hists[i], 0, sizeof(ImageHist));
            else
                Band(hists[i], c.entries[i].lo, c.entries[i].hi, c.entries[i].peak);
        }
        PictureGrid grid(STITCH_HORIZONTAL, 1, 1, {});
        CCoarseColorCorrection correction(&grid.options);
        // Both start at -1, so the checks for 0 below fail if GetBestHist leaves either one
        // unwritten. The return value is 1 even when no histogram has counts.
        long index = -1, second = -1;
        EXPECT_EQ(
            correction.GetBestHist(hists.data(), static_cast<long>(hists.size()), &index, &second),
            1);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(second, 0);
    }
}

TEST(CoarseColorProgress, CircleGetsIdentityTablesInEvenSteps) {
    PictureHost host;
    const StitchCallbackTable table = host.Table();
    Host::Store(table);
    PictureGrid grid(STITCH_360, 6, 1, {});
    // One wrong entry is planted so that finding identity tables afterwards proves that Run wrote
    // them.
    grid.At(2, 0)->m_abyLut[1][7] = 99;
    CCoarseColorCorrection correction(&grid.options);
    EXPECT_EQ(correction.Run(0, 0), 0);
    // The values fit 80 + 20 * i / 6 for i = 1..6, rounded to the nearest: 83.3 gives 83, 86.7
    // gives 87, and the last image reaches exactly 100.
    EXPECT_EQ(host.reports, (std::vector<long>{83, 87, 90, 93, 97, 100}));
    for (long c = 0; c < 6; ++c)
        for (int v = 0; v < 256; ++v) ASSERT_EQ(grid.At(c, 0)->m_abyLut[1][v], v);

    host.reports.clear();
    host.cancelAt = 0;
    EXPECT_EQ(correction.Run(0, 1), 0);  // quiet: no reports, nothing to cancel
    EXPECT_TRUE(host.reports.empty());
    // The cancel setting is unchanged from the quiet run; it takes effect now because this run
    // reports progress again.
    EXPECT_EQ(correction.Run(0, 0), StitchCancelled);
}

// Views of one photo, each the last moved by (dx, dy) stored pixels, the
// first unchanged and the others with colour casts.
struct CastViews {
    static constexpr int kW = 100, kH = 80, kStep = 45;
    // Stored rows run bottom-up, so moving up by dy stored rows means subtracting dy from the
    // picture's y. The gains repeat after three views.
    CastViews(int count, int dx, int dy) {
        const Picture& photo = TestPhoto("slope/image03.jpg", 320, 320);
        const std::array<double, 3> gains[] = {{1, 1, 1}, {0.8, 1.0, 1.15}, {1.1, 0.85, 0.9}};
        for (int i = 0; i < count; ++i)
            views.push_back(CutView(photo, 30 + dx * i, 120 - dy * i, kW, kH, 0, gains[i % 3]));
    }
    std::vector<Picture> views;
    // The pointers lead into views, so they hold only while this object lives and its vector does
    // not grow.
    std::vector<const Picture*> Pointers() const {
        std::vector<const Picture*> p;
        for (const Picture& v : views) p.push_back(&v);
        return p;
    }
};

// Mean absolute channel difference of two stored rectangles after each image's tables.
double TableGap(CStitchElement* a, tagRECT ra, CStitchElement* b, tagRECT rb) {
    CImage ia, ib;
    EXPECT_EQ(ia.Attach(a->m_phLayer[0]), 0);
    EXPECT_EQ(ib.Attach(b->m_phLayer[0]), 0);
    EXPECT_EQ(ia.Lock(), 0);
    EXPECT_EQ(ib.Lock(), 0);
    double sum = 0;
    for (long y = 0; y < ra.bottom - ra.top; ++y)
        for (long x = 0; x < ra.right - ra.left; ++x)
            for (int k = 0; k < 3; ++k) {
                const int va = ia.m_pBits[(ra.top + y) * ia.m_lRowBytes + 3 * (ra.left + x) + k];
                const int vb = ib.m_pBits[(rb.top + y) * ib.m_lRowBytes + 3 * (rb.left + x) + k];
                // Each pixel value is looked up in its own image's table, so the effect of the
                // tables is measured without changing the stored pixels. The entries are
                // subtracted as int, which keeps negative differences intact.
                sum += std::abs(a->m_abyLut[k][va] - b->m_abyLut[k][vb]);
            }
    ib.Unlock();
    ia.Unlock();
    ia.Detach();
    ib.Detach();
    return sum / (3.0 * (ra.right - ra.left) * (ra.bottom - ra.top));
}

void SetIdentityTables(CStitchElement* e) {
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) e->m_abyLut[k][v] = static_cast<unsigned char>(v);
}

TEST(CoarseColorCorrection, ChainedTablesEvenOutColourCastsAlongARow) {
    const CastViews cast(3, CastViews::kStep, 0);
    PictureGrid grid(STITCH_HORIZONTAL, 3, 1, cast.Pointers());
    const tagRECT inFirst{CastViews::kStep, 0, CastViews::kW, CastViews::kH};
    const tagRECT inSecond{0, 0, CastViews::kW - CastViews::kStep, CastViews::kH};
    double before[2];
    // With identity tables the first gaps are the plain pixel differences, a fair base for
    // comparing with the gaps after Run.
    for (long i = 0; i < 3; ++i) SetIdentityTables(grid.At(i, 0));
    for (long i = 0; i < 2; ++i) {
        // The left element of a pair holds both rectangles: index 0 is the shared area in its own
        // pixels, index 1 the same area in its right neighbour's. Here these are columns 45..99
        // and 0..54. Indices 2 and 3 do the same for the neighbour in the next row.
        grid.At(i, 0)->m_rcOverlap[0] = inFirst;
        grid.At(i, 0)->m_rcOverlap[1] = inSecond;
        before[i] = TableGap(grid.At(i, 0), inFirst, grid.At(i + 1, 0), inSecond);
    }
    CCoarseColorCorrection correction(&grid.options);
    ASSERT_EQ(correction.Run(0, 1), 0);
    for (long i = 0; i < 2; ++i) {
        // The second pair joins two views that both have a cast, so its gap shrinks only if the
        // middle view's table suits both neighbours.
        const double after = TableGap(grid.At(i, 0), inFirst, grid.At(i + 1, 0), inSecond);
        EXPECT_GT(before[i], 8.0);
        EXPECT_LT(after, before[i] / 2) << "pair " << i;
    }
}

TEST(CoarseColorCorrection, AMarkOnTheLastRowOfAColumnIsTheReference) {
    const CastViews cast(2, 0, 20);
    PictureGrid grid(STITCH_VERTICAL, 1, 2, cast.Pointers());
    grid.At(0, 0)->m_rcOverlap[2] = tagRECT{0, 20, CastViews::kW, CastViews::kH};
    grid.At(0, 0)->m_rcOverlap[3] = tagRECT{0, 0, CastViews::kW, CastViews::kH - 20};
    // The mark sits on the view with the cast, so the reference must keep identity tables while
    // the unchanged first view is adapted to it.
    grid.At(0, 1)->m_bBrightnessRef = 1;
    CCoarseColorCorrection correction(&grid.options);
    ASSERT_EQ(correction.Run(0, 1), 0);
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) ASSERT_EQ(grid.At(0, 1)->m_abyLut[k][v], v);
    bool changed = false;
    // Channel 2 is checked because the second view's gain there is 1.15; channel 1 has gain 1.0
    // and might need no change.
    for (int v = 0; v < 256; ++v) changed = changed || grid.At(0, 0)->m_abyLut[2][v] != v;
    EXPECT_TRUE(changed);
}

TEST(CoarseColorCorrection, AnEmptyOverlapIsReported) {
    const CastViews cast(2, CastViews::kStep, 0);
    // Unlike in the tests above, no overlap rectangles are filled in, so there are no shared
    // pixels to build tables from.
    PictureGrid grid(STITCH_HORIZONTAL, 2, 1, cast.Pointers());
    CCoarseColorCorrection correction(&grid.options);
    EXPECT_EQ(correction.Run(0, 1), StitchErrFailed);
}

TEST(CoarseColorCorrection, TileGridTablesEvenOutEveryNeighbourPair) {
    // 2 x 2 views: columns kStep apart, rows 30 stored rows apart.
    const Picture& photo = TestPhoto("slope/image03.jpg", 320, 320);
    const int w = CastViews::kW, h = CastViews::kH, step = CastViews::kStep, rowStep = 30;
    const std::array<double, 3> gains[] = {
        {1, 1, 1}, {0.8, 1.0, 1.15}, {1.1, 0.85, 0.9}, {1, 1.2, 0.8}};
    std::vector<Picture> views;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            views.push_back(
                CutView(photo, 30 + step * c, 90 - rowStep * r, w, h, 0, gains[r * 2 + c]));
    // The addresses are taken only after the last push_back, since growing the vector could move
    // the views. They go in row by row, matching gains[r * 2 + c] and At(c, r).
    PictureGrid grid(STITCH_TILE, 2, 2, {&views[0], &views[1], &views[2], &views[3]});
    const tagRECT right0{step, 0, w, h}, right1{0, 0, w - step, h};
    const tagRECT down0{0, rowStep, w, h}, down1{0, 0, w, h - rowStep};
    for (long r = 0; r < 2; ++r)
        for (long c = 0; c < 2; ++c) {
            CStitchElement* e = grid.At(c, r);
            SetIdentityTables(e);
            // All four elements get the same rectangles for simplicity, including those at the
            // right and last row that have no such neighbour.
            e->m_rcOverlap[0] = right0;
            e->m_rcOverlap[1] = right1;
            e->m_rcOverlap[2] = down0;
            e->m_rcOverlap[3] = down1;
        }
    // Four neighbour pairs form a ring, while three joins already connect all four views. Checking
    // every pair therefore also covers the one that a simple chain of tables would leave
    // unmatched.
    const auto gaps = [&] {
        return std::vector<double>{TableGap(grid.At(0, 0), right0, grid.At(1, 0), right1),
                                   TableGap(grid.At(0, 1), right0, grid.At(1, 1), right1),
                                   TableGap(grid.At(0, 0), down0, grid.At(0, 1), down1),
                                   TableGap(grid.At(1, 0), down0, grid.At(1, 1), down1)};
    };
    const std::vector<double> before = gaps();
    CCoarseColorCorrection correction(&grid.options);
    ASSERT_EQ(correction.Run(0, 1), 0);
    const std::vector<double> after = gaps();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_GT(before[i], 8.0) << i;
        EXPECT_LT(after[i], before[i] / 2) << i;
    }
}

}  // namespace
