// The layout decision from the three orderings' average link costs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AutoStyle.h"

namespace {

using Layout = CAutoStyle::Layout;
using Judge = CAutoStyle::Judge;

constexpr double kNone = 2050.0;  // the ordering found no order

// One row of the decision table. The costs go in, `answer` is what the stub judge writes whenever
// it is asked, and the last three fields are what must come out. `layout` is compared only when
// `result` is 0, so the StitchErrNoLayout rows carry kRow just to fill the field.
struct Case {
    const char* what;
    double tile, row, column;
    unsigned long answer;  // what any judge answers
    long result;
    Layout layout;
    std::vector<Judge> judged;  // the judges asked, in order
};

// A judge is expected only where the two best costs lie close together: 500 against 550 or 560
// asks one, 500 against 700 asks none. For kHorzOrVert an answer of 1 means row and 0 column. For
// the two judges that weigh a tile grid, 1 means tile and 0 the row or column named with it. A
// cost of kNone takes an ordering out of the choice.
TEST(LayoutChoice, CostsAndJudgesDecide) {
    const Case cases[] = {
        {"row clearly best", 900, 500, 700, 1, 0, Layout::kRow, {}},
        {"column close to the row, SIFT sees a vertical link",
         900,
         500,
         550,
         0,
         0,
         Layout::kColumn,
         {Judge::kHorzOrVert}},
        {"column close to the row, no vertical link matches",
         900,
         500,
         550,
         1,
         0,
         Layout::kRow,
         {Judge::kHorzOrVert}},
        {"tile second and close to the row",
         560,
         500,
         900,
         1,
         0,
         Layout::kTile,
         {Judge::kHorzOrTile}},
        {"column clearly best", 900, 700, 500, 1, 0, Layout::kColumn, {}},
        {"row close to the column and matching",
         900,
         550,
         500,
         1,
         0,
         Layout::kRow,
         {Judge::kHorzOrVert}},
        {"tile best, column close", 500, 900, 550, 1, 0, Layout::kTile, {Judge::kVertOrTile}},
        {"tile best, column close and matching across",
         500,
         900,
         550,
         0,
         0,
         Layout::kColumn,
         {Judge::kVertOrTile}},
        {"tile best, row close", 500, 550, 900, 0, 0, Layout::kRow, {Judge::kHorzOrTile}},
        {"only the tile ordering found an order", 500, kNone, kNone, 1, 0, Layout::kTile, {}},
        {"prime count: no tile, row best", kNone, 500, 800, 1, 0, Layout::kRow, {}},
        // The table would pick a tile grid that was never found here.
        {"prime count: row and column far above 2050",
         kNone,
         2600,
         3200,
         1,
         StitchErrNoLayout,
         Layout::kRow,
         {}},
        {"no ordering found anything", kNone, kNone, kNone, 1, StitchErrNoLayout, Layout::kRow, {}},
        // A row that found no order is never chosen, even when it is "best".
        {"row without an order", 900, kNone, 2400, 1, 0, Layout::kTile, {}},
        {"row and column tie without a tile",
         kNone,
         600,
         600,
         0,
         0,
         Layout::kColumn,
         {Judge::kHorzOrVert}},
        {"best cost of zero divides nothing", kNone, 0.0, 0.5, 1, 0, Layout::kRow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Judge> asked;
        // The stub notes each question before answering it, so `asked` captures both which judges
        // were consulted and how often. Returning 0 says the judge itself worked; its opinion
        // travels through `answer`.
        const auto judge = [&](Judge which, unsigned long* answer) -> long {
            asked.push_back(which);
            *answer = c.answer;
            return 0;
        };
        Layout layout = Layout::kRow;
        EXPECT_EQ(CAutoStyle::ChooseLayout(c.tile, c.row, c.column, judge, &layout), c.result);
        if (c.result == 0) {
            EXPECT_EQ(layout, c.layout);
        }
        // Compared for the failing rows too: their empty list means the error has to come without
        // any judge being asked.
        EXPECT_EQ(asked, c.judged);
    }
}

// A tile grid whose links cost the bound or more on average decides nothing:
// the same layout and the same judges as when no grid was found at all, so the
// grid search may stop there.
TEST(LayoutChoice, TileGridsPastTheBoundDecideNothing) {
    struct Costs {
        const char* what;
        double row, column;
        // Whether the bound must lie below kNone. In the tie a tile grid of any cost may still
        // change the outcome, so there the search must not be cut short.
        bool bounded;
    } cases[] = {
        {"row best", 500, 700, true},
        {"row best, column close", 500, 550, true},
        {"column best, row close", 550, 500, true},
        {"column without an order", 500, kNone, true},
        {"row without an order", kNone, 640, true},
        {"row and column tie: a grid settles it", 600, 600, false},
        {"neither found an order", kNone, kNone, false},
        {"a free row and no column", 0.0, kNone, false},
    };
    for (const Costs& c : cases) {
        SCOPED_TRACE(c.what);
        const double bound = CAutoStyle::TileSearchBound(c.row, c.column);
        ASSERT_EQ(bound < kNone, c.bounded) << bound;
        if (!c.bounded) continue;
        // The bound itself is tried as well as costs above it, because a grid costing exactly the
        // bound must already be without effect.
        for (const double tile : {bound, 1.01 * bound, 2 * bound})
            for (const unsigned long answer : {0UL, 1UL}) {
                // Runs the choice with only the tile cost varying; row, column and the judge's
                // answer stay those of the enclosing loops. Result and layout come back as a pair
                // so that one comparison covers both.
                const auto decide = [&](double tileCost, std::vector<Judge>& asked) {
                    Layout layout = Layout::kRow;
                    const long r = CAutoStyle::ChooseLayout(
                        tileCost, c.row, c.column,
                        [&](Judge which, unsigned long* out) -> long {
                            asked.push_back(which);
                            *out = answer;
                            return 0;
                        },
                        &layout);
                    return std::pair{r, layout};
                };
                std::vector<Judge> withGrid, withoutGrid;
                // kNone stands for a search that found no grid, so equality here is what permits
                // stopping the search at the bound.
                EXPECT_EQ(decide(tile, withGrid), decide(kNone, withoutGrid)) << tile;
                EXPECT_EQ(withGrid, withoutGrid) << tile;
            }
    }
}

// The costs 500 and 550 are close enough to need a judge. With 500 and 700 none would be asked and
// the failing one would never run.
TEST(LayoutChoice, AJudgesErrorIsReturned) {
    const auto failing = [](Judge, unsigned long*) -> long { return StitchCancelled; };
    Layout layout = Layout::kRow;
    EXPECT_EQ(CAutoStyle::ChooseLayout(900, 500, 550, failing, &layout), StitchCancelled);
}

}  // namespace
