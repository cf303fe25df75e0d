// Whole stitches through the entry points on views cut from a real photo:
// outputs of each style, registration of a telephoto set back onto its
// source, determinism, progress and cancel, fine-tune refusal and seam edits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host.h"
#include "StitchOptions.h"
#include "photo_views.h"

namespace {

constexpr int kViewW = 320, kViewH = 240;

const Picture& Source() {
    return TestPhoto("slope/image02.jpg", 1024, 768);
}

struct Views {
    std::vector<std::string> names;
    std::vector<Picture> pictures;
    std::vector<tagPOINT> origins;  // view's top-left corner in the source (top-down)
};

// cols x rows views on a regular grid, neighbours overlapping by about 40 %.
Views CutGrid(long cols, long rows) {
    Views v;
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < cols; ++c) {
            const tagPOINT o{static_cast<int32_t>(40 + 190 * c),
                             static_cast<int32_t>(60 + 140 * (rows - 1 - r))};
            v.names.push_back("view" + std::to_string(r) + "_" + std::to_string(c));
            v.pictures.push_back(CutView(Source(), o.x, o.y, kViewW, kViewH));
            v.origins.push_back(o);
        }
    return v;
}

struct StitchRun {
    long result = 0;
    std::vector<uint8_t> dib;  // copy of the result picture
    int32_t width = 0, height = 0;
    tagRECT crop{};
    long overlapCount = -1, pathCount = -1;
    std::vector<tagRECT> overlaps;  // copy of the overlap rectangles
    std::vector<long> reports;
};

class Stitcher {
public:
    Stitcher(tagStitchStyle style, long lens, const Views& views, long cols, long rows)
        : m_cols(cols), m_rows(rows) {
        for (size_t i = 0; i < views.names.size(); ++i) {
            m_host.Add(views.names[i], views.pictures[i]);
            m_sizes.push_back(tagPOINT{views.pictures[i].width, views.pictures[i].height});
        }
        m_slots = PathSlots(views.names);
        StitchCallbackTable table = m_host.Table();
        h = PSCreateStitch(style, OUTPUT_FULL, lens, &table);
    }
    ~Stitcher() { PSReleaseStitch(h); }

    auto Slots() { return reinterpret_cast<unsigned char(*)[1024]>(m_slots.data()); }

    StitchRun Stitch(long cancelAt = -1) {
        StitchRun run;
        m_host.reports.clear();
        m_host.cancelAt = -1;
        if (!m_loaded) {
            run.result =
                PSLoadImages(h, static_cast<long>(m_slots.size()), Slots(), m_sizes.data());
            if (run.result != 0) return run;
            m_loaded = true;
        }
        m_host.reports.clear();
        m_host.cancelAt = cancelAt;
        long cols = m_cols, rows = m_rows;
        DIBHandle result = nullptr;
        tagRECT* overlaps = nullptr;
        unsigned short** paths = nullptr;
        run.result = PSAutoStitch(h, 0xFFFFFF, &cols, &rows, Slots(), &result, &overlaps,
                                  &run.overlapCount, &paths, &run.pathCount, &run.crop);
        run.reports = m_host.reports;
        if (run.result == 0) Capture(result, run);
        if (run.result == 0 && overlaps) run.overlaps.assign(overlaps, overlaps + run.overlapCount);
        m_paths = paths;
        return run;
    }

    static void Capture(DIBHandle result, StitchRun& run) {
        ASSERT_TRUE(result && *result);
        std::memcpy(&run.width, *result + 4, 4);
        std::memcpy(&run.height, *result + 8, 4);
        const size_t rowBytes = (static_cast<size_t>(run.width) * 3 + 3) & ~size_t{3};
        run.dib.assign(*result + 40, *result + 40 + rowBytes * run.height);
    }

    StitchHandle h = nullptr;
    PictureHost m_host;
    unsigned short** m_paths = nullptr;

private:
    long m_cols, m_rows;
    bool m_loaded = false;
    std::vector<tagPOINT> m_sizes;
    std::vector<std::array<unsigned char, 1024>> m_slots;
};

// Result pixel (x, y) of a DIB copy, y counted top-down.
const uint8_t* PixelTopDown(const StitchRun& run, long x, long y) {
    const size_t rowBytes = (static_cast<size_t>(run.width) * 3 + 3) & ~size_t{3};
    return run.dib.data() + (run.height - 1 - y) * rowBytes + 3 * x;
}

bool IsFill(const uint8_t* p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Share of crop pixels left at the fill colour: the crop holds covered pixels.
double UncoveredShare(const StitchRun& run) {
    long fill = 0, all = 0;
    for (long y = run.height - run.crop.bottom; y < run.height - run.crop.top; ++y)
        for (long x = run.crop.left; x < run.crop.right; ++x, ++all)
            fill += IsFill(PixelTopDown(run, x, y));
    return all ? double(fill) / all : 1.0;
}

struct StyleCase {
    const char* name;
    tagStitchStyle style;
    long lens;
    long cols, rows;
    long overlaps, paths;
};

class StitchStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StitchStyles, GivesPictureCropAndOneOverlapAndSeamPerPair) {
    const StyleCase& c = GetParam();
    const Views views = CutGrid(c.style == STITCH_VERTICAL ? 1 : c.cols,
                                c.style == STITCH_VERTICAL ? c.rows : c.rows);
    Stitcher s(c.style, c.lens, views, c.cols, c.rows);
    const StitchRun run = s.Stitch();
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.overlapCount, c.overlaps);
    EXPECT_EQ(run.pathCount, c.paths);
    // The crop reaches beyond one view along the pairs: across for a column.
    if (c.style == STITCH_VERTICAL)
        ASSERT_GT(run.crop.bottom - run.crop.top, kViewH);
    else
        ASSERT_GT(run.crop.right - run.crop.left, kViewW);
    EXPECT_LE(run.crop.right, run.width);
    EXPECT_LE(run.crop.bottom, run.height);
    EXPECT_LT(UncoveredShare(run), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Styles, StitchStyles,
                         ::testing::Values(StyleCase{"row", STITCH_HORIZONTAL, 0, 3, 1, 2, 2},
                                           StyleCase{"column", STITCH_VERTICAL, 0, 1, 2, 1, 1},
                                           StyleCase{"tile", STITCH_TILE, 0, 2, 2, 4, 3},
                                           StyleCase{"telephoto", STITCH_HORIZONTAL, 1, 3, 1, 0,
                                                     0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The picture enlarged twice, bilinear: room for a long row of views.
Picture EnlargedTwice(const Picture& photo) {
    Picture big;
    big.width = 2 * photo.width;
    big.height = 2 * photo.height;
    big.pixels.resize(static_cast<size_t>(big.width) * big.height * 3);
    const auto at = [&](long x, long y, int k) -> int {
        x = std::min<long>(x, photo.width - 1);
        y = std::min<long>(y, photo.height - 1);
        return photo.pixels[(static_cast<size_t>(y) * photo.width + x) * 3 + k];
    };
    for (long y = 0; y < big.height; ++y)
        for (long x = 0; x < big.width; ++x)
            for (int k = 0; k < 3; ++k)
                big.pixels[(static_cast<size_t>(y) * big.width + x) * 3 + k] = static_cast<uint8_t>(
                    (at(x / 2, y / 2, k) + at((x + 1) / 2, y / 2, k) + at(x / 2, (y + 1) / 2, k) +
                     at((x + 1) / 2, (y + 1) / 2, k) + 2) /
                    4);
    return big;
}

// A long row whose views step down a little each, turned slightly, as from a
// camera tilted while it panned: the band they all share runs the whole
// length, and the crop keeps every view instead of cutting a fifth off each end.
TEST(StitchLongRow, CropKeepsEveryViewOfADriftingRow) {
    constexpr long kCount = 32, kW = 160, kH = 120, kStep = 104;  // 35 % overlap
    const Picture photo = EnlargedTwice(TestPhoto("slope/image04.jpg", 2048, 1536));
    Views views;
    for (long k = 0; k < kCount; ++k) {
        const tagPOINT o{static_cast<int32_t>(16 + kStep * k),
                         static_cast<int32_t>(1900 + 2.2 * k + 3 * std::sin(2.3 * k))};
        views.names.push_back("long" + std::to_string(k));
        views.pictures.push_back(CutView(photo, o.x, o.y, kW, kH, 0.8 * std::sin(1.7 * k)));
        views.origins.push_back(o);
    }
    Stitcher s(STITCH_HORIZONTAL, 0, views, kCount, 1);
    const StitchRun run = s.Stitch();
    ASSERT_EQ(run.result, 0);
    // The first and last views each show a part no neighbour covers: beyond
    // their overlaps with the second and the last but one.
    ASSERT_EQ(run.overlaps.size(), size_t{kCount - 1});
    EXPECT_LT(run.crop.left, run.overlaps.front().left);
    EXPECT_GT(run.crop.right, run.overlaps.back().right);
    EXPECT_GT(run.crop.bottom - run.crop.top, kH / 3);
    EXPECT_EQ(UncoveredShare(run), 0.0);
}

// Two photos of different scenes share no detail: the engine says so and places them side by
// side, along the row or down the column, as the host then tells the person; they meet at a
// narrow strip, never one laid over the other.
TEST(StitchUnrelated, PhotosWithoutCommonDetailArePlacedSideBySide) {
    const struct {
        tagStitchStyle style;
        const char* other;
        int32_t w, h;
    } cases[] = {{STITCH_HORIZONTAL, "distractors/image00.jpg", 512, 384},
                 {STITCH_VERTICAL, "distractors/image00.jpg", 512, 384},
                 {STITCH_HORIZONTAL, "distractors/image09.jpg", 512, 384},
                 {STITCH_VERTICAL, "distractors/image09.jpg", 512, 384}};
    for (const auto& c : cases) {
        const bool row = c.style == STITCH_HORIZONTAL;
        SCOPED_TRACE(std::string(row ? "row with " : "column with ") + c.other + " at " +
                     std::to_string(c.w));
        Views views;
        for (const char* name : {"slope/image02.jpg", c.other}) {
            views.names.push_back(name);
            views.pictures.push_back(TestPhoto(name, c.w, c.h));
            views.origins.push_back({0, 0});
        }
        Stitcher s(c.style, 0, views, row ? 2 : 1, row ? 1 : 2);
        const StitchRun run = s.Stitch();
        ASSERT_EQ(run.result, 0);
        long pairs[2] = {};
        ASSERT_EQ(PSGetUnmatchedPairs(s.h, pairs, 1), 1);
        const long along = row ? run.width : run.height, side = row ? c.w : c.h;
        EXPECT_GT(along, side * 17 / 10) << "the photos overlap on a canvas " << along << " long";
        ASSERT_EQ(run.overlaps.size(), size_t{1});
        const tagRECT& o = run.overlaps.front();
        EXPECT_LT(row ? o.right - o.left : o.bottom - o.top, side / 4)
            << "overlap " << o.left << "," << o.top << "," << o.right << "," << o.bottom;
    }
}

// A telephoto set of pure shifts registers back onto its source.
TEST(StitchTelephoto, RegistersOntoTheSourcePhoto) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 1, views, 3, 1);
    const StitchRun run = s.Stitch();
    ASSERT_EQ(run.result, 0);
    const Picture& src = Source();
    double best = 1e9;
    // The canvas origin is the first view's corner, up to the rounding of the placement.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            double sum = 0;
            long n = 0;
            for (long y = run.height - run.crop.bottom; y < run.height - run.crop.top; y += 3)
                for (long x = run.crop.left; x < run.crop.right; x += 3) {
                    const long sx = views.origins[0].x + x + dx, sy = views.origins[0].y + y + dy;
                    if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
                    const uint8_t* p = PixelTopDown(run, x, y);
                    const uint8_t* q = src.pixels.data() + (size_t(sy) * src.width + sx) * 3;
                    for (int ch = 0; ch < 3; ++ch) sum += std::abs(int(p[ch]) - int(q[ch]));
                    n += 3;
                }
            if (n) best = std::min(best, sum / n);
        }
    EXPECT_LT(best, 3.0);
}

TEST(StitchRuns, AreByteIdentical) {
    const Views views = CutGrid(3, 1);
    Stitcher a(STITCH_HORIZONTAL, 0, views, 3, 1), b(STITCH_HORIZONTAL, 0, views, 3, 1);
    const StitchRun first = a.Stitch(), second = b.Stitch();
    ASSERT_EQ(first.result, 0);
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(first.dib, second.dib);
    EXPECT_EQ(first.crop.left, second.crop.left);
    EXPECT_EQ(first.crop.bottom, second.crop.bottom);
}

TEST(StitchRuns, ProgressRunsFromZeroToHundredAndCancelKeepsThePreviousResult) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 0, views, 3, 1);
    const StitchRun done = s.Stitch();
    ASSERT_EQ(done.result, 0);
    ASSERT_FALSE(done.reports.empty());
    EXPECT_EQ(done.reports.front(), 0);
    EXPECT_EQ(done.reports.back(), 100);
    const long count = static_cast<long>(done.reports.size());
    for (long at : {0L, count / 3, count / 2, (2 * count) / 3, count - 2}) {
        SCOPED_TRACE(at);
        const StitchRun cancelled = s.Stitch(at);
        EXPECT_EQ(cancelled.result, StitchCancelled);
        ASSERT_TRUE(s.h->m_hResultDIB);
        StitchRun kept;
        Stitcher::Capture(s.h->m_hResultDIB, kept);
        EXPECT_EQ(kept.dib, done.dib);
        EXPECT_EQ(s.h->m_rcCrop.left, done.crop.left);
        EXPECT_EQ(s.h->m_rcCrop.bottom, done.crop.bottom);
    }
    // Grid and order are the caller's again: the next stitch gives the same picture.
    const StitchRun again = s.Stitch();
    ASSERT_EQ(again.result, 0);
    EXPECT_EQ(again.dib, done.dib);
}

TEST(StitchFineTune, RefusesPairsThatDoNotFitAndKeepsTheResult) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 0, views, 3, 1);
    const StitchRun done = s.Stitch();
    ASSERT_EQ(done.result, 0);
    // The same scene points: view 1 starts 190 px right of view 0.
    tagPOINT good[6] = {{200, 50}, {10, 50}, {200, 150}, {10, 150}, {220, 200}, {30, 200}};
    tagPOINT bad[6] = {{200, 50}, {10, 50}, {200, 150}, {10, 451}, {220, 200}, {30, 200}};
    // In bad the second pair's distance to the first is 401 px in the
    // neighbour against 100 px in the cell: 301 px apart.
    DIBHandle result = nullptr;
    tagRECT crop{};
    EXPECT_EQ(
        PSFineTune(s.h, bad, tagPOINT{0, 0}, 1, &result, nullptr, nullptr, nullptr, nullptr, &crop),
        StitchErrFailed);
    StitchRun kept;
    Stitcher::Capture(s.h->m_hResultDIB, kept);
    EXPECT_EQ(kept.dib, done.dib);
    ASSERT_EQ(PSFineTune(s.h, good, tagPOINT{0, 0}, 1, &result, nullptr, nullptr, nullptr, nullptr,
                         &crop),
              0);
    StitchRun tuned;
    Stitcher::Capture(result, tuned);
    EXPECT_NE(tuned.dib, done.dib);
    EXPECT_GT(crop.right - crop.left, kViewW);
}

TEST(StitchFineTune, AcceptsDistancesThatDifferByThreeHundredPixels) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 0, views, 3, 1);
    ASSERT_EQ(s.Stitch().result, 0);
    tagPOINT pairs[6] = {{200, 50}, {10, 50}, {200, 150}, {10, 450}, {220, 200}, {30, 200}};
    DIBHandle result = nullptr;
    EXPECT_NE(PSFineTune(s.h, pairs, tagPOINT{0, 0}, 1, &result, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              StitchErrFailed);
}

TEST(StitchFineTune, CancelledReStitchPutsEverythingBack) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 0, views, 3, 1);
    const StitchRun done = s.Stitch();
    ASSERT_EQ(done.result, 0);
    const CStitchElement& e = *s.h->m_matrix.GetElement(0, 0);
    const PointTwinList twins = e.m_twinRight;
    const CStitchTransform link = e.m_tfRight;
    const double focal = s.h->m_camera.m_dFocalLength;
    tagPOINT pairs[6] = {{200, 50}, {10, 50}, {200, 150}, {10, 150}, {220, 200}, {30, 200}};
    s.m_host.reports.clear();
    s.m_host.cancelAt = 2;
    DIBHandle result = nullptr;
    EXPECT_EQ(PSFineTune(s.h, pairs, tagPOINT{0, 0}, 1, &result, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              StitchCancelled);
    s.m_host.cancelAt = -1;
    EXPECT_EQ(e.m_twinRight.m_lCount, twins.m_lCount);
    EXPECT_EQ(e.m_twinRight.m_twin[0].m_ptThis.x, twins.m_twin[0].m_ptThis.x);
    EXPECT_EQ(e.m_tfRight.m_dMatrix[0][2], link.m_dMatrix[0][2]);
    EXPECT_EQ(s.h->m_camera.m_dFocalLength, focal);
    StitchRun kept;
    Stitcher::Capture(s.h->m_hResultDIB, kept);
    EXPECT_EQ(kept.dib, done.dib);
    EXPECT_EQ(s.h->m_rcCrop.right, done.crop.right);
}

long RefusePicture(DIBHandle, void*) {
    return -3;
}
long GivePicture(DIBHandle h, void*) {
    std::memset(*h + 40, 128, 16);
    return 0;
}

TEST(StitchSeamEdit, AfterTheResultWasReleasedAsksTheHostForItsPicture) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 0, views, 3, 1);
    ASSERT_EQ(s.Stitch().result, 0);
    const unsigned short* old = s.m_paths[0];
    const long k = (old[0] - 2) / 2;
    tagPOINT points[3] = {{static_cast<int32_t>(old[2 + k] + 12), static_cast<int32_t>(old[1] - k)},
                          {-1, -1},
                          {-1, -1}};
    void* path = s.m_paths[0];
    long accepted = 0;
    DIBHandle result = nullptr;
    PSReleaseResultDIB(s.h);
    // A host that cannot give its picture: refused, nothing kept.
    Host::m_pfnGetResultDIBData = RefusePicture;
    EXPECT_EQ(PSAdjustPath(s.h, tagPOINT{0, 0}, 1, points, 0, &accepted, &path, &result),
              StitchErrInput);
    EXPECT_FALSE(s.h->m_hResultDIB);
    Host::m_pfnGetResultDIBData = GivePicture;
    EXPECT_EQ(PSAdjustPath(s.h, tagPOINT{0, 0}, 1, points, 0, &accepted, &path, &result), 0);
    Host::m_pfnGetResultDIBData = nullptr;
    ASSERT_TRUE(result);
    EXPECT_EQ(result, s.h->m_hResultDIB);
    EXPECT_EQ(static_cast<unsigned char>((*result)[40]), 128);  // the host's pixels were patched
}

TEST(StitchSeamEdit, MovesASeamPointAndPatchesThePicture) {
    const Views views = CutGrid(3, 1);
    Stitcher s(STITCH_HORIZONTAL, 0, views, 3, 1);
    const StitchRun done = s.Stitch();
    ASSERT_EQ(done.result, 0);
    ASSERT_TRUE(s.m_paths && s.m_paths[0]);
    // Move the middle of the seam 12 px to the right: path entry 2 + k is
    // the column of graph row path[1] - k, and graph rows are overlap rows.
    const unsigned short* old = s.m_paths[0];
    ASSERT_GT(old[0], 40);
    const long k = (old[0] - 2) / 2;
    tagPOINT points[3] = {{static_cast<int32_t>(old[2 + k] + 12), static_cast<int32_t>(old[1] - k)},
                          {-1, -1},
                          {-1, -1}};
    void* path = s.m_paths[0];
    long accepted = 0;
    DIBHandle result = nullptr;
    // Only the element's own path may be rewritten.
    unsigned short foreign[4] = {3, 0, 0, 0};
    void* wrong = foreign;
    EXPECT_EQ(PSAdjustPath(s.h, tagPOINT{0, 0}, 1, points, 0, &accepted, &wrong, &result),
              StitchErrArgument);
    ASSERT_EQ(PSAdjustPath(s.h, tagPOINT{0, 0}, 1, points, 1, &accepted, &path, &result), 0);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(PSAdjustPath(s.h, tagPOINT{0, 0}, 1, points, 0, &accepted, &path, &result), 0);
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(result);
    StitchRun edited;
    Stitcher::Capture(result, edited);
    EXPECT_EQ(edited.width, done.width);
    EXPECT_NE(edited.dib, done.dib);
}

}  // namespace
