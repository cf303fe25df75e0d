// The engine's data-parallel loops: every iteration runs once (also in a loop
// inside a loop and in loops of two threads at once), a limit of one thread
// keeps the work on the caller's thread, the blend's loops over blocks of rows
// and whole stitches with an edit of a seam after them give the same bytes whatever
// number of threads they run on, calling the host (every callback) on its own thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FinestColorCorrection.h"
#include "Image.h"
#include "Mask.h"
#include "ParallelFor.h"
#include "RosenfeldCorner.h"
#include "StitchBlend.h"
#include "photo_views.h"

namespace {

// Sets TESSARO_THREADS for the life of the object.
class ThreadLimit {
public:
    explicit ThreadLimit(const char* value) { setenv("TESSARO_THREADS", value, 1); }
    ~ThreadLimit() { unsetenv("TESSARO_THREADS"); }
};

struct LoopCase {
    long begin, end;
    const char* threads;
};

class ParallelForRanges : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ParallelForRanges, RunEveryIterationExactlyOnce) {
    const LoopCase& c = GetParam();
    const ThreadLimit limit(c.threads);
    const long count = std::max(0L, c.end - c.begin);
    std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
    tessaro::ParallelFor(c.begin, c.end, [&](long i) {
        ASSERT_GE(i, c.begin);
        ASSERT_LT(i, c.end);
        ++visits[static_cast<size_t>(i - c.begin)];
    });
    for (long i = 0; i < count; ++i)
        EXPECT_EQ(visits[static_cast<size_t>(i)], 1) << "iteration " << i;
}

INSTANTIATE_TEST_SUITE_P(Ranges, ParallelForRanges,
                         ::testing::Values(LoopCase{0, 0, "8"},   // nothing to do
                                           LoopCase{5, 2, "8"},   // reversed bounds: nothing either
                                           LoopCase{-3, 4, "8"},  // negative indices
                                           LoopCase{0, 3, "8"},   // fewer iterations than threads
                                           LoopCase{0, 1001, "3"},    // uneven shares
                                           LoopCase{10, 500, "1"}));  // single-threaded

TEST(ParallelFor, WithOneThreadStaysOnTheCallersThread) {
    const ThreadLimit limit("1");
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    tessaro::ParallelFor(0, 100, [&](long) { elsewhere |= std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
}

TEST(ParallelFor, LoopsInsideLoopsAndFromTwoThreadsAtOnceRunEveryIterationOnce) {
    const ThreadLimit limit("4");
    constexpr long kOuter = 12, kInner = 50;
    const auto nested = [] {
        std::vector<std::atomic<int>> visits(kOuter * kInner);
        tessaro::ParallelFor(0, kOuter, [&](long i) {
            tessaro::ParallelFor(0, kInner,
                                 [&](long j) { ++visits[static_cast<size_t>(i * kInner + j)]; });
        });
        long wrong = 0;
        for (const std::atomic<int>& v : visits) wrong += v != 1;
        return wrong;
    };
    long wrongElsewhere = -1;
    std::thread other([&] { wrongElsewhere = nested(); });
    const long wrongHere = nested();
    other.join();
    EXPECT_EQ(wrongHere, 0);
    EXPECT_EQ(wrongElsewhere, 0);
}

TEST(ParallelFor, UnusableLimitsFallBackToTheDefault) {
    for (const char* value : {"0", "-2", "many"}) {
        const ThreadLimit limit(value);
        EXPECT_GE(tessaro::EngineThreads(), 1u) << value;
        EXPECT_LE(tessaro::EngineThreads(), tessaro::kMaxEngineThreads) << value;
    }
}

TEST(ParallelForBlocks, CutsTheRangeIntoTheSameBlocksOnAnyNumberOfThreads) {
    for (const char* threads : {"1", "3", "8"}) {
        const ThreadLimit limit(threads);
        std::vector<std::atomic<int>> covered(100);
        std::vector<std::atomic<long>> blockEnd(5);
        tessaro::ParallelForBlocks(3, 100, 25, [&](long first, long last) {
            blockEnd[static_cast<size_t>((first - 3) / 25)] = last;
            for (long i = first; i < last; ++i) ++covered[static_cast<size_t>(i)];
        });
        for (size_t i = 0; i < covered.size(); ++i)
            ASSERT_EQ(covered[i].load(), i < 3 ? 0 : 1) << threads << " " << i;
        EXPECT_EQ(blockEnd[0].load(), 28);
        EXPECT_EQ(blockEnd[3].load(), 100);  // the last block is the shorter one
        EXPECT_EQ(blockEnd[4].load(), 0);
    }
}

// What the blend's row-block loops make from one fixture: a warped view with
// a colour cast and a ragged mask, corrected against the canvas and copied
// onto it, and the corners of the view. Taller than several blocks of rows.
struct BlendLoopsResult {
    std::vector<uint32_t> histogram;
    std::vector<uint8_t> corrected, canvas, canvasMask;
    std::vector<long> corners;
    bool operator==(const BlendLoopsResult&) const = default;
};

BlendLoopsResult RunBlendLoops() {
    const Picture& photo = TestPhoto("slope/image01.jpg", 640, 480);
    const int w = 300, h = 210;
    CImage canvas, image;
    ToEngineImage(CutView(photo, 60, 50, w, h), canvas);
    ToEngineImage(CutView(photo, 64, 47, w, h, 0.4, {1.0, 0.85, 0.7}, {10, 0, -6}), image);
    CMask mask(w, h), canvasMask(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            mask.SetPixel(y, x, x > (y * 7) % 23 && x < w - (y % 17));
            canvasMask.SetPixel(y, x, x < w - 40);
        }
    EXPECT_EQ(canvas.Lock(), 0);
    EXPECT_EQ(image.Lock(), 0);
    BlendLoopsResult result;
    CFinestColorCorrection correction;
    correction.m_pImage = &image;
    correction.m_pMask = &mask;
    correction.m_pRefImage = &canvas;
    correction.m_pRefMask = &canvasMask;
    const tagRECT placement{0, 0, w, h};
    correction.Run(tagRECT{5, 3, w, h}, placement, placement);
    result.histogram.assign(&correction.m_aulHist[0][0][0],
                            &correction.m_aulHist[0][0][0] + 2 * 3 * 256);
    result.corrected.assign(image.m_pBits, image.m_pBits + image.m_lRowBytes * h);

    tagPOINT corners[80];
    CRosenfeldCorner detector(&image, {2, w - 3, 2, h - 3},
                              CRosenfeldCorner::CRosenfeldParams{4, 1});
    const int count = detector.GetCornerList(80, corners);
    for (int i = 0; i < count; ++i)
        result.corners.insert(result.corners.end(), {corners[i].x, corners[i].y});

    CStitchBlend::CopySubImage(tagRECT{0, 0, w, h}, tagRECT{20, 0, w + 20, h}, placement, &image,
                               &mask, &canvas, &canvasMask);
    result.canvas.assign(canvas.m_pBits, canvas.m_pBits + canvas.m_lRowBytes * h);
    result.canvasMask.assign(canvasMask.m_pBits.get(),
                             canvasMask.m_pBits.get() + canvasMask.m_lSize);
    image.Unlock();
    canvas.Unlock();
    return result;
}

class BlendLoopThreads : public ::testing::TestWithParam<const char*> {};

TEST_P(BlendLoopThreads, GiveWhatOneThreadGives) {
    BlendLoopsResult single, many;
    {
        const ThreadLimit limit("1");
        single = RunBlendLoops();
    }
    {
        const ThreadLimit limit(GetParam());
        many = RunBlendLoops();
    }
    ASSERT_GT(single.corners.size(), 10u);
    EXPECT_TRUE(single.histogram == many.histogram);
    EXPECT_TRUE(single.corrected == many.corrected);
    EXPECT_TRUE(single.corners == many.corners);
    EXPECT_TRUE(single.canvas == many.canvas);
    EXPECT_TRUE(single.canvasMask == many.canvasMask);
}

INSTANTIATE_TEST_SUITE_P(Threads, BlendLoopThreads, ::testing::Values("2", "3", "8"),
                         [](const auto& info) { return std::string("threads") + info.param; });

struct LayoutCase {
    const char* name;
    tagStitchStyle style;
    long cols, rows;
    bool autoStyle = false;  // the engine finds style and order itself
    int step = 190;          // between the views of a row
};

struct StitchOutcome {
    std::vector<uint8_t> bytes;        // the result picture's
    std::vector<uint8_t> editedBytes;  // after its first seam was moved
    bool hostOnItsThread = false;
    bool hostAskedForResult = false;
};

std::vector<uint8_t> PixelRows(DIBHandle dib) {
    int32_t width = 0, height = 0;
    std::memcpy(&width, *dib + 4, 4);
    std::memcpy(&height, *dib + 8, 4);
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    return std::vector<uint8_t>(*dib + 40, *dib + 40 + rowBytes * static_cast<size_t>(height));
}

// Moves the middle of the first seam 12 px across it, as a person would, on a result the host
// holds (the engine's own released): the edit reads the warped images kept in files back and
// asks the host for its picture.
std::vector<uint8_t> MoveFirstSeam(StitchHandle h, PictureHost& host,
                                   const std::vector<uint8_t>& picture, unsigned short* seam,
                                   bool horizontal) {
    if (!seam || seam[0] < 40) return {};
    host.heldResult = picture;
    PSReleaseResultDIB(h);
    const long k = (seam[0] - 2) / 2;
    // A vertical pair's graph is the overlap transposed.
    const int32_t across = seam[2 + k] - 12, along = seam[1] - static_cast<int32_t>(k);
    tagPOINT points[3] = {
        horizontal ? tagPOINT{across, along} : tagPOINT{along, across}, {-1, -1}, {-1, -1}};
    void* path = seam;
    long accepted = 0;
    DIBHandle edited = nullptr;
    if (PSAdjustPath(h, tagPOINT{0, 0}, horizontal ? 1 : 0, points, 0, &accepted, &path, &edited) !=
            0 ||
        !accepted || !edited || !*edited)
        return {};
    return PixelRows(edited);
}

// A stitch of views cut from a photo, and an edit of its first seam.
StitchOutcome Stitch(const LayoutCase& c) {
    const Picture& photo = TestPhoto("slope/image02.jpg", 1024, 768);
    PictureHost host;
    std::vector<std::string> names;
    std::vector<tagPOINT> sizes;
    for (long r = 0; r < c.rows; ++r)
        for (long k = 0; k < c.cols; ++k) {
            names.push_back("view" + std::to_string(r) + "_" + std::to_string(k));
            host.Add(names.back(),
                     CutView(photo, 40 + c.step * k, 60 + 140 * r, 320, 240, 0.7 * k - 0.5 * r));
            sizes.push_back(tagPOINT{320, 240});
        }
    auto slots = PathSlots(names);
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    StitchCallbackTable table = host.TableHoldingResult();
    StitchHandle h = PSCreateStitch(c.style, OUTPUT_FULL, 0, &table);
    StitchOutcome outcome;
    long cols = c.cols, rows = c.rows;
    DIBHandle result = nullptr;
    tagRECT* overlaps = nullptr;
    unsigned short** seams = nullptr;
    long overlapCount = 0, seamCount = 0;
    tagRECT crop{};
    long r = StitchErrFailed;
    tagStitchStyle style = c.style;
    if (h && c.autoStyle) {
        r = PSAutoStyleStitch(h, 0xFFFFFF, sizes.data(), &cols, &rows, paths, &style, &result,
                              &crop, &overlaps, &overlapCount, &seams, &seamCount);
    } else if (h && PSLoadImages(h, static_cast<long>(names.size()), paths, sizes.data()) == 0) {
        r = PSAutoStitch(h, 0xFFFFFF, &cols, &rows, paths, &result, &overlaps, &overlapCount,
                         &seams, &seamCount, &crop);
    }
    if (r == 0 && result && *result) {
        outcome.bytes = PixelRows(result);
        outcome.editedBytes = MoveFirstSeam(
            h, host, outcome.bytes, seamCount > 0 ? seams[0] : nullptr, style != STITCH_VERTICAL);
    }
    PSReleaseStitch(h);
    outcome.hostOnItsThread = host.OnItsThreadOnly();
    outcome.hostAskedForResult = host.resultAsked;
    return outcome;
}

class StitchThreads : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StitchThreads, GiveTheSameBytesOnOneThreadAndOnMany) {
    const LayoutCase& c = GetParam();
    StitchOutcome single;
    {
        const ThreadLimit limit("1");
        single = Stitch(c);
    }
    ASSERT_FALSE(single.bytes.empty());
    ASSERT_FALSE(single.editedBytes.empty());
    EXPECT_TRUE(single.editedBytes != single.bytes);
    EXPECT_TRUE(single.hostAskedForResult);
    EXPECT_TRUE(single.hostOnItsThread);
    for (const char* threads : {"3", "8"}) {
        const ThreadLimit limit(threads);
        const StitchOutcome many = Stitch(c);
        EXPECT_TRUE(single.bytes == many.bytes) << threads << " threads";
        EXPECT_TRUE(single.editedBytes == many.editedBytes) << threads << " threads";
        EXPECT_TRUE(many.hostAskedForResult) << threads << " threads";
        EXPECT_TRUE(many.hostOnItsThread) << threads << " threads";
    }
}

// Nine views in a row: the automatic style also asks SIFT whether the row closes a circle.
INSTANTIATE_TEST_SUITE_P(Layouts, StitchThreads,
                         ::testing::Values(LayoutCase{"row", STITCH_HORIZONTAL, 4, 1},
                                           LayoutCase{"column", STITCH_VERTICAL, 1, 3},
                                           LayoutCase{"tile", STITCH_TILE, 2, 2},
                                           LayoutCase{"autoRow", STITCH_HORIZONTAL, 9, 1, true,
                                                      80}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
