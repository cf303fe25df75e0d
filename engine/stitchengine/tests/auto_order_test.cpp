// The ordering's pieces on hand-made candidate lists: pruning, the chain and
// grid searches, the search rectangles and grid fallbacks, and the
// brightness-compensated placement search on views of a real photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AutoOrder.h"
#include "Image.h"
#include "StitchOptions.h"
#include "photo_views.h"

namespace {

// A hand-written candidate: {2, 0, 1700} says that the image at column 2, row 0 may follow at cost
// 1700. The offsets default to zero because the searches tested here are judged by cost alone.
struct Link {
    long col, row;
    double cost;
    long dx = 0, dy = 0;
};

// A grid of image-less elements named "c,r" whose candidate lists are set by hand.
class HandGrid {
public:
    // Each path is set to the cell where its element starts, so after a permutation the name still
    // tells where the element came from.
    HandGrid(long style, long cols, long rows) {
        CStitchMatrix& m = options.m_matrix;
        // The matrix takes over the array, and the style, size and count are then set by hand
        // because no images are loaded.
        m.SetElements(std::unique_ptr<CStitchElement[]>(new CStitchElement[cols * rows]),
                      cols * rows);
        m.m_lStyle = style;
        m.m_lCols = cols;
        m.m_lRows = rows;
        m.m_lCount = cols * rows;
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c < cols; ++c)
                CopyPathSlot(m.GetElement(c, r)->m_szPath,
                             (std::to_string(c) + "," + std::to_string(r)).c_str());
    }
    CStitchElement* At(long col, long row) { return options.m_matrix.GetElement(col, row); }
    // All n - 1 records as the pair costs leave them (unlisted cells cost the most).
    void Set(long col, long row, const std::vector<Link>& links, bool down = false) {
        // Each image has one record for every other image. The links must therefore name distinct
        // cells other than (col, row): a duplicate or a link to itself would write past the n - 1
        // records.
        const long n = options.m_matrix.m_lCount;
        auto list = std::unique_ptr<ORDER_PARAM[]>(new ORDER_PARAM[n - 1]);
        long k = 0;
        for (const Link& l : links) list[k++] = ORDER_PARAM{l.col, l.row, l.dx, l.dy, l.cost};
        for (long r = 0; r < options.m_matrix.m_lRows; ++r)
            for (long c = 0; c < options.m_matrix.m_lCols; ++c) {
                // The image's own cell counts as listed, which keeps it out of the filler records.
                bool listed = c == col && r == row;
                for (const Link& l : links) listed = listed || (l.col == c && l.row == r);
                if (!listed) list[k++] = ORDER_PARAM{c, r, 0, 0, DBL_MAX};
            }
        // Replaces any earlier list of that direction. The count covers the fillers too, so a test
        // that wants a pruned list must lower it afterwards.
        CStitchElement* e = At(col, row);
        (down ? e->m_pOrderDown : e->m_pOrderRight) = std::move(list);
        (down ? e->m_lOrderDownCount : e->m_lOrderRightCount) = n - 1;
    }
    // New cells as (column, row) pairs in storage order: entry i tells where element i is to go,
    // before anything moves.
    std::vector<std::pair<long, long>> Assigned() {
        std::vector<std::pair<long, long>> cells;
        for (long i = 0; i < options.m_matrix.m_lCount; ++i)
            cells.emplace_back(options.m_matrix.m_pElements[i].m_lOrderCol,
                               options.m_matrix.m_pElements[i].m_lOrderRow);
        return cells;
    }
    // Names in current storage order, which after a permutation show which element now sits in
    // each cell.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (long i = 0; i < options.m_matrix.m_lCount; ++i)
            names.push_back(options.m_matrix.m_pElements[i].m_szPath);
        return names;
    }
    CStitchOptions options;
};

// 0 and 1 are reported as prime along with 2 and 3. The result is compared with exactly 1, so
// another nonzero value would fail.
TEST(AutoOrderRules, PrimeCountsIncludeTheSmallestNumbers) {
    const struct {
        int n, prime;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {9, 0}, {21, 0}, {23, 1}};
    for (const auto& c : cases) EXPECT_EQ(CAutoOrder::IsPrimeNumber(c.n), c.prime) << c.n;
}

// Widths from first to last are tried in turn, and one is taken if it divides n and needs no more
// than maxRows rows. For 16 images, 2 would need 8 rows and 3 does not divide, so 4 x 4 results.
TEST(AutoOrderRules, FallbackGridHoldsEveryImage) {
    const struct {
        long n, first, last, maxRows, cols, rows;
    } cases[] = {
        {12, 2, 4, 4, 3, 4},  // 2 columns would need 6 rows
        {16, 2, 4, 4, 4, 4}, {6, 2, 3, 4, 2, 3},
        {10, 2, 4, 4, 2, 5},  // nothing admissible: the smallest divisor
        {7, 2, 3, 4, 7, 1},   // prime: one row, no photo dropped
        {5, 2, 2, 4, 5, 1},  {1, 2, 0, 4, 1, 1},
        {9, 3, 3, 4, 3, 3},  // a single width to try
    };
    for (const auto& c : cases) {
        long cols = 0, rows = 0;
        CAutoOrder::FallbackTileGrid(c.n, c.first, c.last, c.maxRows, &cols, &rows);
        EXPECT_EQ(cols, c.cols) << c.n;
        EXPECT_EQ(rows, c.rows) << c.n;
        // The product must equal the count in the fallback cases too; a smaller grid would lose
        // images.
        EXPECT_EQ(cols * rows, c.n);
    }
}

// The rectangle bounds the offsets tried for the second image. Along the joining direction it runs
// from 0 to 8 or 12 pixels short of the image size, and across it the range is symmetric around 0.
// The vertical style searches downwards with the flag at 0, whereas a tile run takes its direction
// from the flag.
TEST(AutoOrderRules, SearchRectangleFollowsStyleAndCount) {
    const struct {
        long style, images, width, height;
        unsigned long vertical;
        tagRECT expected;
    } cases[] = {
        {STITCH_VERTICAL, 3, 64, 48, 0, {-6, 0, 6, 40}},
        {STITCH_TILE, 6, 200, 120, 1, {-20, 0, 20, 112}},
        {STITCH_HORIZONTAL, 5, 64, 48, 0, {0, -6, 56, 6}},
        {STITCH_HORIZONTAL, 5, 200, 120, 0, {0, -12, 192, 12}},
        {STITCH_TILE, 12, 200, 120, 0, {0, -12, 188, 12}},
        {STITCH_360, 4, 64, 48, 0, {0, -4, 52, 4}},
    };
    for (const auto& c : cases) {
        HandGrid grid(c.style, c.images, 1);
        CAutoOrder order(&grid.options, 0);
        CImage image(c.width, c.height, 24);
        const tagRECT r = order.CalcCorrelRegion(&image, c.vertical);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// In the first case the links at 500 and 400 survive and those from 1700 up go, which leaves image
// 2 with none and makes it the tail. In the second, images 1 and 2 have nothing cheaper than 1650
// and 1900, so neither can be singled out and the tail column stays -1.
TEST(AutoOrderRules, PruningKeepsTheCheapestGoodLinksAndFindsTheTail) {
    const struct {
        const char* name;
        std::vector<std::vector<Link>> lists;  // per image of a row of three
        std::vector<long> counts;
        long tailCol;
    } cases[] = {
        {"one image without a good successor is the tail",
         {{{2, 0, 1700}, {1, 0, 500}}, {{0, 0, 1800}, {2, 0, 400}}, {{0, 0, 2000}, {1, 0, 1900}}},
         {1, 1, 0},
         2},
        {"two such images: no tail, both keep their cheapest",
         {{{1, 0, 500}, {2, 0, 600}}, {{0, 0, 1800}, {2, 0, 1650}}, {{0, 0, 2000}, {1, 0, 1900}}},
         {2, 2, 2},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandGrid grid(STITCH_HORIZONTAL, 3, 1);
        for (long i = 0; i < 3; ++i) grid.Set(i, 0, c.lists[static_cast<size_t>(i)]);
        CAutoOrder order(&grid.options, 0);
        ASSERT_EQ(order.PostProcessCorrel(), 0);
        for (long i = 0; i < 3; ++i)
            EXPECT_EQ(grid.At(i, 0)->m_lOrderRightCount, c.counts[static_cast<size_t>(i)]);
        EXPECT_EQ(order.m_lTailCol, c.tailCol);
        // Sorted cheapest first.
        EXPECT_LE(grid.At(0, 0)->m_pOrderRight[0].dCost, grid.At(0, 0)->m_pOrderRight[1].dCost);
    }
}

// Every image has five cheap links, to the next five around the ring, and 15 fillers. Only three
// may remain at this count, even though the links at 40 and 50 are cheap as well.
TEST(AutoOrderRules, TwentyOneImagesKeepThreeCandidates) {
    HandGrid grid(STITCH_HORIZONTAL, 21, 1);
    for (long i = 0; i < 21; ++i)
        grid.Set(i, 0,
                 {{(i + 1) % 21, 0, 10},
                  {(i + 2) % 21, 0, 20},
                  {(i + 3) % 21, 0, 30},
                  {(i + 4) % 21, 0, 40},
                  {(i + 5) % 21, 0, 50}});
    CAutoOrder order(&grid.options, 0);
    ASSERT_EQ(order.PostProcessCorrel(), 0);
    for (long i = 0; i < 21; ++i) EXPECT_EQ(grid.At(i, 0)->m_lOrderRightCount, 3);
}

// Entry i of lists holds the links from image i to possible successors. Entry i of positions is
// the column image i gets, not the image found in column i.
struct ChainCase {
    const char* name;
    long style;
    std::vector<std::vector<Link>> lists;  // per image of the row, pruned as given
    long search;                           // 0 expected
    std::vector<long> positions;           // new column of each image
    double average;
};

// Covers the ways a chain search can start, the closed loop and two failures. A failed search
// returns -4, leaves each image in its own column and sets the average to 2050.
TEST(AutoOrderChains, SearchFindsTheCheapestCompleteChain) {
    // In the first case the greedy chain 0, 1, 2 costs 100 + 900, while 0, 2, 1 costs 150 + 100 =
    // 250 over two links, giving 125. In the third, 1, 0, 2 costs 200 + 300, so image 0 gets
    // column 1 and image 1 column 0. The full circle adds the link back to the start: (100 + 200 +
    // 300) / 3 = 200.
    const ChainCase cases[] = {
        {"one head: the cheapest chain, not the greedy one",
         STITCH_HORIZONTAL,
         {{{1, 0, 100}, {2, 0, 150}}, {{2, 0, 900}}, {{1, 0, 100}}},
         0,
         {0, 2, 1},
         125},
        {"one tail, no head: searched backwards",
         STITCH_HORIZONTAL,
         {{{1, 0, 300}, {2, 0, 700}}, {{2, 0, 200}, {0, 0, 800}}, {}},
         0,
         {0, 1, 2},
         250},
        {"neither head nor tail: every image tried as the tail",
         STITCH_HORIZONTAL,
         {{{2, 0, 300}, {1, 0, 1000}}, {{0, 0, 200}}, {{1, 0, 900}}},
         0,
         {1, 0, 2},
         250},
        {"full circle: the loop closes and the average divides by n",
         STITCH_360,
         {{{1, 0, 100}}, {{2, 0, 200}}, {{0, 0, 300}}},
         0,
         {0, 1, 2},
         200},
        {"a chain that cannot be completed keeps the order",
         STITCH_HORIZONTAL,
         {{{1, 0, 100}}, {}, {{1, 0, 100}}},
         -4,
         {0, 1, 2},
         2050},
        {"two images nobody follows keep the order",
         STITCH_HORIZONTAL,
         {{{2, 0, 100}}, {{2, 0, 200}}, {}},
         -4,
         {0, 1, 2},
         2050},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        HandGrid grid(c.style, 3, 1);
        for (long i = 0; i < 3; ++i) grid.Set(i, 0, c.lists[static_cast<size_t>(i)]);
        // Lowers each count to the links written in the case, so that the fillers at the highest
        // cost are no candidates.
        for (long i = 0; i < 3; ++i)
            grid.At(i, 0)->m_lOrderRightCount =
                static_cast<long>(c.lists[static_cast<size_t>(i)].size());
        CAutoOrder order(&grid.options, 0);
        // Tails as the pruning finds them: an image with no good successor.
        for (long i = 0; i < 3; ++i)
            if (c.lists[static_cast<size_t>(i)].empty()) order.m_lTailCol = i, order.m_lTailRow = 0;
        // The predecessor data must be built before the search, and an error from either step
        // counts as the outcome of the case.
        long result = order.FindPrevData();
        if (result == 0) result = order.MatchImagesDirect();
        EXPECT_EQ(result, c.search);
        for (long i = 0; i < 3; ++i) {
            EXPECT_EQ(grid.At(i, 0)->m_lOrderCol, c.positions[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(grid.At(i, 0)->m_lOrderRow, 0);
        }
        EXPECT_DOUBLE_EQ(order.m_dAverageCost, c.average);
    }
}

// The assignment is a single cycle through all four cells, 0 to 2 to 3 to 1 and back to 0, so a
// permutation that only swapped pairs or overwrote an element would lose its way.
TEST(AutoOrderChains, ElementsMoveToTheirAssignedCells) {
    HandGrid grid(STITCH_HORIZONTAL, 4, 1);
    const long assigned[] = {2, 0, 3, 1};
    for (long i = 0; i < 4; ++i) {
        grid.At(i, 0)->m_lOrderCol = assigned[i];
        grid.At(i, 0)->m_lOrderRow = 0;
    }
    CAutoOrder order(&grid.options, 0);
    ASSERT_EQ(order.StartupPermuteElementInfo(), 0);
    // Listed by cell: image 1 was assigned column 0, so its name comes first, and image 0 lands in
    // column 2.
    EXPECT_EQ(grid.Names(), (std::vector<std::string>{"1,0", "3,0", "0,0", "2,0"}));
}

TEST(AutoOrderTiles, PartialSumsCountExactlyTheLinksAmongPlacedImages) {
    HandGrid grid(STITCH_TILE, 6, 1);
    CAutoOrder order(&grid.options, 0);
    // With three columns, records 0 to 2 form the first row and 3 to 5 the second.
    order.m_lGridCols = 3;
    MATCH_DATA chain[6];
    // The costs of a link sit on its first image: k + 1 for the link along the row and 100 times
    // that for the link to the next row. The sum therefore shows which links were counted. Record
    // 2 ends a row, so its row cost of 3 must not appear: four images give 103, not 106.
    for (long k = 0; k < 6; ++k)
        chain[k] = MATCH_DATA{k, 0, 0, 0, 0, 0, k, 1.0 * (k + 1), 100.0 * (k + 1)};
    const struct {
        long count;
        double sum;
    } cases[] = {
        {1, 0},
        {2, 1},                      // link 0-1
        {3, 1 + 2},                  // row 0 complete
        {4, 1 + 2 + 100},            // 0 above 3
        {5, 1 + 2 + 100 + 200 + 4},  // 1 above 4, 3-4
        {6, 1 + 2 + 100 + 200 + 300 + 4 + 5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(order.CalcOrderSum(chain, c.count, 0), c.sum) << c.count;
}

// The cheap links are BL to BR 100, TL to TR 120, BL to TL 80 and BR to TR 90. Together they make
// the only complete 2 x 2 grid, with a total of 390 over four links, or 97.5 on average.
TEST(AutoOrderTiles, GridSearchPlacesTheImagesAndAveragesOverItsLinks) {
    // A 2 x 2 scene stored as one row in the order: bottom-right, top-left,
    // bottom-left, top-right (grid row 0 is the picture's bottom row).
    HandGrid grid(STITCH_TILE, 4, 1);
    grid.options.m_bSearchGrid = 1;
    // Storage positions, chosen so that no image starts where the finished grid needs it.
    const long BR = 0, TL = 1, BL = 2, TR = 3;
    grid.Set(BL, 0, {{BR, 0, 100}, {TR, 0, 1500}});
    grid.Set(TL, 0, {{TR, 0, 120}});
    grid.Set(BR, 0, {{TL, 0, 1900}});
    grid.Set(TR, 0, {});
    // A down link leads to the next grid row, which is the higher one in the picture, so it runs
    // from BL to TL.
    grid.Set(BL, 0, {{TL, 0, 80}, {TR, 0, 1800}}, true);
    grid.Set(BR, 0, {{TR, 0, 90}}, true);
    grid.Set(TL, 0, {}, true);
    grid.Set(TR, 0, {}, true);
    for (long i = 0; i < 4; ++i) {
        // Set counted the fillers as well; these counts keep just the links given above, and TR,
        // the last cell, has no successor in either direction.
        grid.At(i, 0)->m_lOrderRightCount = i == BL ? 2 : i == TL ? 1 : i == BR ? 1 : 0;
        grid.At(i, 0)->m_lOrderDownCount = i == BL ? 2 : i == BR ? 1 : 0;
    }
    CAutoOrder order(&grid.options, 0);
    order.m_lMaxCols = order.m_lMaxRows = 4;
    ASSERT_EQ(order.MatchTileImagesDirect(), 0);
    EXPECT_EQ(grid.options.m_matrix.m_lCols, 2);
    EXPECT_EQ(grid.options.m_matrix.m_lRows, 2);
    // In storage order: BR goes to column 1 of row 0, TL to column 0 of row 1, BL to the origin
    // and TR to column 1 of row 1.
    const std::vector<std::pair<long, long>> expected = {{1, 0}, {0, 1}, {0, 0}, {1, 1}};
    EXPECT_EQ(grid.Assigned(), expected);
    EXPECT_DOUBLE_EQ(order.m_dAverageCost, (100 + 120 + 80 + 90) / 4.0);
    // Moving the elements relies on the grid size the search has just stored, since it turns a
    // column and row into a storage position.
    ASSERT_EQ(order.StartupPermuteElementInfo(), 0);
    EXPECT_EQ(grid.Names(), (std::vector<std::string>{"2,0", "0,0", "1,0", "3,0"}));
}

// Random candidate lists are solved twice, by trying every permutation and by the engine's search,
// and both must agree on the width, the average and the cell of each image.
TEST(AutoOrderTiles, GridSearchFindsTheCheapestOfEveryGridTriedOutright) {
    // Every arrangement of every width summed here. The links cost nearly the
    // same, so the least that the places left can add comes close to what
    // they do add, and a search cutting a branch that could still win
    // ends on another grid.
    const struct {
        long n;
        unsigned seed;
    } cases[] = {{6, 1}, {6, 2}, {6, 3}, {8, 4}, {8, 5}, {8, 6}, {8, 7}};
    for (const auto& c : cases) {
        const long n = c.n;
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> costOf(1000.0, 1001.0);
        // Each image keeps between two and all n - 1 of its records as candidates, so some
        // branches end early for want of a link.
        std::uniform_int_distribution<long> countOf(2, n - 1);
        HandGrid grid(STITCH_TILE, n, 1);
        grid.options.m_bSearchGrid = 1;
        // listed[down][i]: i's records in list order; counts: the candidates among them.
        std::vector<std::vector<Link>> listed[2];
        std::vector<long> counts[2];
        for (int down = 0; down < 2; ++down)
            for (long i = 0; i < n; ++i) {
                std::vector<Link> links;
                for (long j = 0; j < n; ++j)
                    if (j != i) links.push_back({j, 0, costOf(random)});
                // Shuffling makes the candidates, which are the first records of the list, a
                // random choice of images.
                std::shuffle(links.begin(), links.end(), random);
                grid.Set(i, 0, links, down != 0);
                const long count = countOf(random);
                (down ? grid.At(i, 0)->m_lOrderDownCount : grid.At(i, 0)->m_lOrderRightCount) =
                    count;
                listed[down].push_back(links);
                counts[down].push_back(count);
            }
        // The cost of i's link to j; a candidate only among the first records when asked.
        const auto link = [&](int down, long i, long j, bool candidate) {
            // Looks among the candidates or among all n - 1 records. The result -1 stands for no
            // link and cannot be mistaken for a cost, since those start at 1000.
            const std::vector<Link>& links = listed[down][static_cast<size_t>(i)];
            const long searched = candidate ? counts[down][static_cast<size_t>(i)] : n - 1;
            for (long k = 0; k < searched; ++k)
                if (links[static_cast<size_t>(k)].col == j)
                    return links[static_cast<size_t>(k)].cost;
            return -1.0;
        };
        double best = DBL_MAX;
        long bestCols = 0;
        std::vector<long> bestOrder;
        // Stopping at n / 2 leaves out the single row. Six images are tried at widths 2 and 3,
        // eight at 2 and 4.
        for (long w = 2; w <= n / 2; ++w) {
            if (n % w != 0) continue;
            std::vector<long> order(static_cast<size_t>(n));
            // next_permutation covers all n! arrangements only when it starts from ascending
            // order.
            for (long k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k;
            do {
                double sum = 0;
                bool complete = true;
                for (long k = 1; k < n && complete; ++k) {
                    const long at = order[static_cast<size_t>(k)];
                    double added = 0;
                    // Apart from the first image of a row, each image must be among the row
                    // candidates of the one before it.
                    if (k % w != 0) added += link(0, order[static_cast<size_t>(k - 1)], at, true);
                    if (k >= w) {
                        // Only at the start of a row must the link from the previous row be a
                        // candidate, as no row link leads there. Elsewhere any record will do,
                        // because the image was already chosen through its row link and this only
                        // adds the cost.
                        const double d = link(1, order[static_cast<size_t>(k - w)], at, k % w == 0);
                        // One missing link spoils the whole arrangement, so -1 must win over a
                        // cost found for the other direction.
                        added = d < 0 || added < 0 ? -1.0 : added + d;
                    }
                    complete = added >= 0;
                    sum += added;
                }
                // The strict comparison keeps the first of equal totals and with it the smaller
                // width.
                if (complete && sum < best) {
                    best = sum;
                    bestCols = w;
                    bestOrder = order;
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
        CAutoOrder order(&grid.options, 0);
        // Limits as large as the image count rule out no width, so both searches cover the same
        // grids.
        order.m_lMaxCols = order.m_lMaxRows = n;
        const long result = order.MatchTileImagesDirect();
        // If no permutation is complete, the search has to report -4, and there is no grid to
        // compare.
        if (bestOrder.empty()) {
            EXPECT_EQ(result, -4) << c.seed;
            continue;
        }
        ASSERT_EQ(result, 0) << c.seed;
        const long rows = n / bestCols;
        EXPECT_EQ(grid.options.m_matrix.m_lCols, bestCols) << c.seed;
        // The divisor is the number of links in the grid: 2 columns and 3 rows have 1 * 3 + 2 * 2
        // = 7. The tolerance allows for costs being added in a different order.
        EXPECT_NEAR(order.m_dAverageCost,
                    best / static_cast<double>((bestCols - 1) * rows + bestCols * (rows - 1)),
                    1e-9 * best)
            << c.seed;
        std::vector<std::pair<long, long>> expected(static_cast<size_t>(n));
        // bestOrder tells which image sits in cell k, while Assigned tells which cell each image
        // gets, so the list is inverted here.
        for (long k = 0; k < n; ++k)
            expected[static_cast<size_t>(bestOrder[static_cast<size_t>(k)])] = {k % bestCols,
                                                                                k / bestCols};
        EXPECT_EQ(grid.Assigned(), expected) << c.seed;
    }
}

// With the flag on, widths 2 and 3 both total 700 and the smaller is kept. With it off, only the
// present width is used, so 3 gives 3 x 2 and 6 gives one row.
TEST(AutoOrderTiles, EqualTotalsKeepTheSmallerWidthAndTheFlagLimitsTheWidths) {
    // Six images that all overlap equally: 2 x 3 and 3 x 2 both have 7 links.
    const struct {
        long searchGrid, presentCols;
        long cols, rows;
    } cases[] = {{1, 6, 2, 3}, {0, 3, 3, 2}, {0, 6, 6, 1}};
    for (const auto& c : cases) {
        HandGrid grid(STITCH_TILE, 6, 1);
        for (long i = 0; i < 6; ++i) {
            std::vector<Link> all;
            for (long j = 0; j < 6; ++j)
                if (j != i) all.push_back({j, 0, 100});
            grid.Set(i, 0, all);
            grid.Set(i, 0, all, true);
        }
        grid.options.m_bSearchGrid = c.searchGrid;
        // The second argument is the present column count, which matters when the grid search is
        // off.
        CAutoOrder order(&grid.options, c.presentCols);
        order.m_lMaxCols = 6;
        order.m_lMaxRows = 4;
        const long result = order.MatchTileImagesDirect();
        // Six columns make a single row, which the row limit allows but no width search tries.
        EXPECT_EQ(result, 0) << c.presentCols;
        EXPECT_EQ(grid.options.m_matrix.m_lCols, c.cols);
        EXPECT_EQ(grid.options.m_matrix.m_lRows, c.rows);
        // All links cost 100, so the average is the same over the 7 links of a grid and the 5 of a
        // single row.
        EXPECT_DOUBLE_EQ(order.m_dAverageCost, 100.0);
    }
}

// Without links the search returns -4 but must still leave a usable grid. Five images become one
// row, and ten become 2 x 5 although that exceeds the limit of 4 rows.
TEST(AutoOrderTiles, NoCompleteGridKeepsEveryImageInStorageOrder) {
    const struct { long n, cols, rows; } cases[] = {{5, 5, 1}, {10, 2, 5}, {4, 2, 2}};
    for (const auto& c : cases) {
        HandGrid grid(STITCH_TILE, c.n, 1);
        for (long i = 0; i < c.n; ++i) {
            grid.Set(i, 0, {});
            grid.Set(i, 0, {}, true);
            // Set leaves counts that include the fillers, so both are cleared to leave no
            // candidate.
            grid.At(i, 0)->m_lOrderRightCount = grid.At(i, 0)->m_lOrderDownCount = 0;
        }
        CAutoOrder order(&grid.options, 0);
        order.m_lMaxCols = order.m_lMaxRows = 4;
        EXPECT_EQ(order.MatchTileImagesDirect(), -4) << c.n;
        EXPECT_EQ(grid.options.m_matrix.m_lCols, c.cols) << c.n;
        EXPECT_EQ(grid.options.m_matrix.m_lRows, c.rows) << c.n;
        for (long i = 0; i < c.n; ++i) {
            // Images fill the fallback grid row by row: of ten images in two columns, number 7
            // goes to column 1 of row 3.
            EXPECT_EQ(grid.options.m_matrix.m_pElements[i].m_lOrderCol, i % c.cols);
            EXPECT_EQ(grid.options.m_matrix.m_pElements[i].m_lOrderRow, i / c.cols);
        }
    }
}

// Six images share the progress range among three runs: tiles up to 80, a row up to 90 and a
// column up to 100. Five images are split into two halves, and the reuse flag stays off.
TEST(AutoOrderRules, AutoStyleRunsChooseTheirProgressWindowByCount) {
    const struct {
        long style, n;
        long start, end, reuse;
    } cases[] = {
        {STITCH_TILE, 6, 0, 80, 1},       {STITCH_HORIZONTAL, 6, 80, 90, 1},
        {STITCH_VERTICAL, 6, 90, 100, 1}, {STITCH_HORIZONTAL, 5, 0, 50, 0},
        {STITCH_VERTICAL, 5, 50, 100, 0},
    };
    for (const auto& c : cases) {
        HandGrid grid(c.style, c.n, 1);
        // Cells without images: nothing to compare, nothing found.
        for (long i = 0; i < c.n; ++i) grid.options.m_matrix.m_pElements[i].m_bExist = 0;
        CAutoOrder order(&grid.options, 0);
        // Finding nothing is no error: Run returns 0, and the average is set to the no-link cost
        // so that the style cannot win by an empty result.
        EXPECT_EQ(order.Run(4, 4, 1), 0);
        EXPECT_EQ(order.m_lProgressStart, c.start);
        EXPECT_EQ(order.m_lProgressEnd, c.end);
        EXPECT_EQ(order.m_bReuse, c.reuse);
        EXPECT_DOUBLE_EQ(order.m_dAverageCost, CAutoOrder::kNoTileLinkCost);
    }
}

// The placement cost written out plainly: 16 times the mean absolute
// difference over the overlap's pixels and channels after equal means.
double PlainCost(const CImage& a, const CImage& b, long dx, long dy) {
    // Image b lies at (dx, dy) in a's coordinates, and the bounds cut out the part both cover: two
    // images 64 wide with dx 30 share columns 30 to 63. The overlap must not be empty, or the
    // means below divide by zero.
    const long left = std::max(0L, dx), right = std::min(a.Width(), b.Width() + dx);
    const long top = std::max(0L, dy), bottom = std::min(a.Height(), b.Height() + dy);
    // Rows are stepped by their stored length, which may exceed three bytes per pixel times the
    // width.
    const auto at = [](const CImage& image, long x, long y, int k) {
        return static_cast<long>(image.m_pBits[y * image.m_lRowBytes + 3 * x + k]);
    };
    long sumA = 0, sumB = 0;
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x)
            for (int k = 0; k < 3; ++k) {
                sumA += at(a, x, y, k);
                sumB += at(b, x - dx, y - dy, k);
            }
    const long pixels = (right - left) * (bottom - top);
    // One shift serves all three channels. Each mean is truncated before the subtraction, so means
    // of 10.9 and 12.1 give 2 rather than 1; the exact comparison with the engine's cost depends
    // on this rounding.
    const long shift = sumB / (pixels * 3) - sumA / (pixels * 3);
    long sum = 0;
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x)
            for (int k = 0; k < 3; ++k)
                sum += std::labs(at(a, x, y, k) - at(b, x - dx, y - dy, k) + shift);
    // The sum runs over three channels but is divided by pixels alone, so a leftover difference of
    // 1 in each channel costs 3 * 16 = 48.
    return static_cast<double>(sum) * 16.0 / static_cast<double>(pixels);
}

// Two 64 x 48 views are cut from one photo at a known distance, the second with a brightness
// shift. The search must return that distance and exactly the cost PlainCost computes there.
TEST(AutoOrderPlacement, FindsTheOffsetDespiteABrightnessChange) {
    const Picture& photo = TestPhoto("slope/image01.jpg", 256, 256);
    const struct {
        const char* name;
        int dx, dyPicture;
        double shift;
    } cases[] = {
        {"right and down", 30, 2, 0},
        {"right and up, brighter", 22, -4, 25},
        {"little overlap, darker", 50, 1, -30},
        {"an overlap width that is no multiple of the vector width", 37, -2, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImage a, b;
        ToEngineImage(CutView(photo, 40, 60, 64, 48), a);
        // The second view starts dx further right and dyPicture further down in the photo. The
        // overlaps are 34, 42, 14 and 27 columns wide, in the order of the cases.
        ToEngineImage(CutView(photo, 40 + c.dx, 60 + c.dyPicture, 64, 48, 0, {1, 1, 1},
                              {c.shift, c.shift, c.shift}),
                      b);
        HandGrid grid(STITCH_HORIZONTAL, 3, 1);
        CAutoOrder order(&grid.options, 0);
        ASSERT_EQ(a.Lock(), 0);
        ASSERT_EQ(b.Lock(), 0);
        long dx = 0, dy = 0;
        double cost = 0;
        order.CoarseAlign(&a, &b, dx, dy, cost, 0);
        // Stored rows run bottom-up: a view lower in the picture lies at a smaller row.
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, -c.dyPicture);
        // At 48 per level of difference in all channels, this allows about four levels left after
        // the brightness is evened out.
        EXPECT_LT(cost, 200.0);
        EXPECT_DOUBLE_EQ(cost, PlainCost(a, b, dx, dy));
        // The images stay locked until PlainCost has read their pixels.
        b.Unlock();
        a.Unlock();
    }
}

// With no placement to try, the cost must become the highest value, because the 0 it starts with
// would pass for a perfect match.
TEST(AutoOrderPlacement, ImagesTooSmallForAnyOverlapNeverLink) {
    CImage a(2, 2, 24), b(2, 2, 24);
    HandGrid grid(STITCH_HORIZONTAL, 3, 1);
    CAutoOrder order(&grid.options, 0);
    ASSERT_EQ(a.Lock(), 0);
    ASSERT_EQ(b.Lock(), 0);
    // Recognisable start values: a dx still at 7 afterwards shows that no offset was written.
    long dx = 7, dy = 7;
    double cost = 0;
    order.CoarseAlign(&a, &b, dx, dy, cost, 0);
    b.Unlock();
    a.Unlock();
    EXPECT_EQ(cost, DBL_MAX);
    EXPECT_EQ(dx, 7);
}

}  // namespace
