// Automatic ordering on real photos: shuffled sets come back in their true
// order, an unrelated photo mixed into a set goes to its end, and tile grids cut
// from one photo are restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "AutoOrder.h"
#include "StitchOptions.h"
#include "photo_views.h"

namespace {

// Photos are reduced for speed: the ordering works on a level of about 64
// pixels across, which the reduced photos reach as well as the full ones.
constexpr int kFit = 512;

// Carries what one ordering run left behind: the return code, the file names read back from the
// path slots, the grid size and whether the trace saw an order found. A run that gets no instance
// returns these defaults.
struct OrderOutcome {
    long result = 0;
    std::vector<std::string> order;
    long cols = 0, rows = 0;
    bool found = false;
};

// Runs create, load, order and release on pictures, with names[i] belonging to pictures[i]. The
// pictures are borrowed and must outlive the call. A cancelAt of 0 or more is counted from the
// first report of the ordering, and -1 means no cancelling.
OrderOutcome OrderPictures(tagStitchStyle style, const std::vector<std::string>& names,
                           const std::vector<const Picture*>& pictures, long cancelAt = -1) {
    PictureHost host;
    host.cancelAt = cancelAt;
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < names.size(); ++i) {
        host.Add(names[i], *pictures[i]);
        sizes.push_back(tagPOINT{pictures[i]->width, pictures[i]->height});
    }
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(style, OUTPUT_FULL, 0, &table);
    OrderOutcome outcome;
    // ASSERT macros need a function returning void, so the failure is recorded and the default
    // outcome returned by hand.
    if (!h) {
        ADD_FAILURE() << "no instance";
        return outcome;
    }
    auto slots = PathSlots(names);
    // The engine takes rows of 1024 bytes, so the cast holds only while the slots lie back to back
    // and are exactly that long.
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    // Loading must not be the step that gets cancelled, so the cancel point is switched off until
    // the images are in.
    host.cancelAt = -1;
    EXPECT_EQ(PSLoadImages(h, static_cast<long>(names.size()), paths, sizes.data()), 0);
    // The load has already added to the reports, so the cancel point moves behind them: after 5
    // load reports a cancelAt of 3 becomes 8.
    host.cancelAt = cancelAt < 0 ? -1 : static_cast<long>(host.reports.size()) + cancelAt;
    OrderTrace trace;
    // The trace pointer is static and aims at a local, so it is reset right after the call; left
    // set, it would dangle for later runs.
    CAutoOrder::m_pTrace = &trace;
    outcome.cols = h->m_matrix.m_lCols;
    outcome.rows = h->m_matrix.m_lRows;
    outcome.result = PSAutoOrder(h, paths, &outcome.cols, &outcome.rows, 1, 4, 4);
    CAutoOrder::m_pTrace = nullptr;
    outcome.found = trace.orderFound;
    // The ordering rewrites the caller's path slots in place, so the new order is read from the
    // same array that was passed in.
    for (const auto& slot : slots) outcome.order.push_back(SlotText(slot));
    PSReleaseStitch(h);
    // Checked only after the release, because the instance may hold host images until then.
    EXPECT_TRUE(host.Balanced()) << "host images not given back";
    return outcome;
}

struct PhotoSet {
    const char* name;
    tagStitchStyle style;
    std::vector<std::string> trueOrder;
};

const PhotoSet kSets[] = {
    {"slope, a row",
     STITCH_HORIZONTAL,
     {"slope/image02.jpg", "slope/image01.jpg", "slope/image03.jpg", "slope/image05.jpg",
      "slope/image04.jpg"}},
    {"village, a row shown upright",
     STITCH_HORIZONTAL,
     {"village/image07.jpg", "village/image06.jpg", "village/image08.jpg"}},
    // Rows of a picture are stored bottom-up, so a column runs from its foot.
    {"forest, a column from its foot",
     STITCH_VERTICAL,
     {"forest/image10.jpg", "forest/image11.jpg", "forest/image12.jpg"}},
};

// Compares the whole list of names, so a chain found in the mirrored direction fails as well.
TEST(AutoOrderPhotos, ShuffledSetsComeBackInTheirTrueOrder) {
    for (const PhotoSet& set : kSets) {
        SCOPED_TRACE(set.name);
        std::vector<std::string> given = set.trueOrder;
        // The fixed seed repeats the same shuffles from run to run, and each set starts the
        // generator afresh.
        std::mt19937 random(1234);
        for (int shuffle = 0; shuffle < 4; ++shuffle) {
            // The first round tests the exact reverse. Later rounds shuffle the result of the
            // round before rather than starting from the true order.
            if (shuffle == 0)
                std::reverse(given.begin(), given.end());
            else
                std::shuffle(given.begin(), given.end(), random);
            std::vector<const Picture*> pictures;
            for (const std::string& name : given) pictures.push_back(&TestPhoto(name, kFit, kFit));
            const OrderOutcome outcome = OrderPictures(set.style, given, pictures);
            EXPECT_EQ(outcome.result, 0);
            EXPECT_TRUE(outcome.found);
            EXPECT_EQ(outcome.order, set.trueOrder) << "shuffle " << shuffle;
        }
    }
}

TEST(AutoOrderPhotos, AnUnrelatedPhotoInARowGoesToTheEndAndTheRestIsOrdered) {
    const std::vector<std::string> given = {"slope/image04.jpg", "distractors/image00.jpg",
                                            "slope/image01.jpg", "slope/image02.jpg",
                                            "slope/image03.jpg"};
    std::vector<const Picture*> pictures;
    for (const std::string& name : given) pictures.push_back(&TestPhoto(name, kFit, kFit));
    const OrderOutcome outcome = OrderPictures(STITCH_HORIZONTAL, given, pictures);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.found);
    // Stops here on a short list, since the checks below index up to position 4.
    ASSERT_EQ(outcome.order.size(), given.size());
    // 01 and 03 show almost the same view: only the slope's ends are certain.
    EXPECT_EQ(outcome.order[0], "slope/image02.jpg");
    EXPECT_EQ(outcome.order[3], "slope/image04.jpg");
    EXPECT_EQ(outcome.order[4], "distractors/image00.jpg");
}

// The given order 08, 07, 06 differs from the true 07, 06, 08, so an ordering that ran to its end
// despite the cancel would show up in the names.
TEST(AutoOrderPhotos, CancellingDuringThePairCostsKeepsTheOrder) {
    const std::vector<std::string> given = {"village/image08.jpg", "village/image07.jpg",
                                            "village/image06.jpg"};
    std::vector<const Picture*> pictures;
    for (const std::string& name : given) pictures.push_back(&TestPhoto(name, kFit, kFit));
    const OrderOutcome outcome = OrderPictures(STITCH_HORIZONTAL, given, pictures, 3);
    EXPECT_EQ(outcome.result, StitchCancelled);
    EXPECT_EQ(outcome.order, given);
}

// A cols x rows grid of overlapping views of one full-size photo, shuffled,
// must come back as the grid. Grid row 0 is the bottom row of the picture.
void ExpectGridRestored(long cols, long rows, int viewW, int viewH, int stepX, int stepY,
                        unsigned seed) {
    // Taken without a size limit, since the view sizes and steps are in pixels of the full photo.
    const Picture& photo = TestPhoto("slope/image03.jpg");
    std::vector<std::string> expected(static_cast<size_t>(cols * rows));
    std::vector<Picture> views;
    std::vector<std::string> names;
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            const std::string name = "view_" + std::to_string(c) + "_" + std::to_string(r);
            names.push_back(name);
            views.push_back(CutView(photo, c * stepX, r * stepY, viewW, viewH));
            // Here r counts rows from the top of the picture while the grid counts from the
            // bottom, so the row is flipped. In a 3 x 2 grid the top left view_0_0 is expected at
            // index (2 - 1 - 0) * 3 + 0 = 3.
            expected[static_cast<size_t>((rows - 1 - r) * cols + c)] = name;
        }
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(seed);
    // Indices are shuffled instead of the views, which keeps each name with its picture.
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::string> given;
    std::vector<const Picture*> pictures;
    for (size_t i : order) {
        given.push_back(names[i]);
        // These pointers stay valid because views is complete and no longer grows.
        pictures.push_back(&views[i]);
    }
    const OrderOutcome outcome = OrderPictures(STITCH_TILE, given, pictures);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.cols, cols);
    EXPECT_EQ(outcome.rows, rows);
    EXPECT_EQ(outcome.order, expected);
}

// Neighbours share 900 - 570 = 330 columns or 900 - 600 = 300 rows, and the grid spans 2040 x 1500
// pixels of the photo.
TEST(AutoOrderPhotos, ThreeByTwoTileGridIsRestored) {
    ExpectGridRestored(3, 2, 900, 900, 570, 600, 7);
}

// Neighbours share 700 - 448 = 252 columns or 600 - 310 = 290 rows, and the grid spans 2044 x 1530
// pixels.
TEST(AutoOrderPhotos, FourByFourTileGridIsRestored) {
    ExpectGridRestored(4, 4, 700, 600, 448, 310, 11);
}

// A lone image has no neighbour to compare with, yet the call must succeed and report a 1 x 1
// grid.
TEST(AutoOrderPhotos, EntryPointRefusesMissingArgumentsAndKeepsASingleImage) {
    const OrderOutcome single = OrderPictures(STITCH_TILE, {"forest/image10.jpg"},
                                              {&TestPhoto("forest/image10.jpg", kFit, kFit)});
    EXPECT_EQ(single.result, 0);
    EXPECT_EQ(single.order, std::vector<std::string>{"forest/image10.jpg"});
    EXPECT_EQ(single.cols, 1);
    EXPECT_EQ(single.rows, 1);

    PictureHost host;
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    ASSERT_NE(h, nullptr);
    auto slots = PathSlots({"a"});
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    long cols = 1, rows = 1;
    // Each call leaves out exactly one argument, so a dropped check for any of the four is noticed
    // on its own.
    EXPECT_EQ(PSAutoOrder(nullptr, paths, &cols, &rows, 1, 4, 4), StitchErrArgument);
    EXPECT_EQ(PSAutoOrder(h, nullptr, &cols, &rows, 1, 4, 4), StitchErrArgument);
    EXPECT_EQ(PSAutoOrder(h, paths, nullptr, &rows, 1, 4, 4), StitchErrArgument);
    EXPECT_EQ(PSAutoOrder(h, paths, &cols, nullptr, 1, 4, 4), StitchErrArgument);
    PSReleaseStitch(h);
}

}  // namespace
