/*
 * Checks how CSmoothRender places the seam between two overlapping images: the difference map, the
 * cheapest path through it, the flags around that path and edits by moved points. Most tests pass
 * a hand-made graph, flattened row by row, to one step and read the result from the render object.
 * A path buffer holds its used length, two header entries included, then the last row, then one
 * column per row from the last row up. The edit tests first run the automatic search and hand its
 * path to the element as the old seam.
 */
#include <cstring>
#include <string>
#include <vector>

#include "SmoothRender.h"
#include "StitchElement.h"
#include "render_support.h"

namespace {

// Marks a graph entry that is not covered by both images.
constexpr unsigned short X = CSmoothRender::kInvalid;
using Graph = std::vector<std::vector<unsigned short>>;

std::vector<unsigned short> Flatten(const Graph& g) {
    std::vector<unsigned short> flat;
    for (const auto& row : g) flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

// The path's columns from its first row to its last.
std::vector<long> Columns(const unsigned short* path) {
    // For example {5, 2, 0, 1, 1} ends at row 2 and gives columns 1, 1, 0. A length of 0 gives an
    // empty list.
    std::vector<long> columns;
    for (long i = path[0] - 1; i >= 2; --i) columns.push_back(path[i]);
    return columns;
}

class SeamTest : public RenderTest {
protected:
    CStitchOptions options;
    // No images or masks are needed where the graph is supplied directly. The object is given the
    // address of options, which is declared first and so outlives it.
    CSmoothRender render{&options, nullptr, nullptr, nullptr, nullptr};

    // The graph is kept in a member so that the pointer passed to the render steps stays valid.
    // The flat size must equal w * h, since the steps get only a bare pointer.
    void UseGraph(const std::vector<unsigned short>& flat, long w, long h) {
        graph = flat;
        render.m_lGraphWidth = w;
        render.m_lGraphHeight = h;
    }
    std::vector<unsigned short> graph;
};

TEST_F(SeamTest, DifferenceMapMarksPixelsMissingFromEitherImage) {
    CImage a, b;
    // A is one pixel wider: the overlap starts at its column 1.
    FillImage(a, 4, 2, [](long x, long, int c) { return x == 2 ? 0 : 10 * (c + 1); });
    FillImage(b, 3, 2, [](long x, long, int c) { return x == 1 ? 255 : 10 * (c + 1); });
    CMask ma, mb;
    FullMask(ma, 4, 2);
    FullMask(mb, 3, 2);
    // Arguments are row, then column: this clears the entry at 1 * 3 + 2 = 5 of the map.
    mb.SetPixel(1, 2, false);
    CSmoothRender r(&options, &a, &ma, &b, &mb);
    // Column 2 of A lines up with column 1 of B, as A's overlap starts one column in.
    r.m_rcOverlapA = tagRECT{1, 0, 4, 2};
    r.m_rcOverlapB = tagRECT{0, 0, 3, 2};
    r.m_lGraphWidth = 3;
    r.m_lGraphHeight = 2;
    unsigned short map[6];
    r.DifferenceMap(map);
    // An entry sums the differences of the three channels: black against white gives 3 * 255 =
    // 765, equal pixels give 0.
    const unsigned short expected[6] = {0, 765, 0, 0, 765, X};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(map[i], expected[i]) << i;
    // A vertical pair's graph runs across the overlap's rows.
    EXPECT_EQ(r.RotateWeightedGraph(map), 1u);
    // Entry (row, column) moves to (column, row), so the map of 3 columns and 2 rows becomes one
    // of 2 columns and 3 rows.
    const unsigned short transposed[6] = {0, 0, 765, 765, 0, X};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(map[i], transposed[i]) << i;
}

TEST_F(SeamTest, AutomaticPathIsTheCheapestWithItsTieRules) {
    Graph winding(12, std::vector<unsigned short>(6, 50));
    const long line[12] = {2, 3, 3, 4, 4, 3, 2, 2, 1, 1, 2, 2};
    for (int r = 0; r < 12; ++r) winding[r][line[r]] = 0;
    Graph cut(10, std::vector<unsigned short>(4, 7));
    // Rows 2 and 7 have one valid entry of four. Rows 3 to 6 remain, hence the expected last row 6
    // and four columns.
    cut[2] = {7, X, X, X};  // few valid entries in the upper half: the range starts below
    cut[7] = {X, X, X, 7};  // ... in the lower half: the range ends above
    Graph restart(10, std::vector<unsigned short>{X, X, 5, 1});
    restart[0] = {1, 1, 1, 1};
    restart[1] = {1, 1, X, X};
    // Column 3 is valid here, but both entries above it that a path could come from are invalid.
    // The expected path therefore jumps from column 0 in this row to column 3 in the next.
    restart[2] = {1, X, X, 9};  // no cell of row 3 can be reached from here
    // The same tie rules far from the edges of a wide graph, where whole runs of cells are passed
    // at once.
    Graph sameWide(2, std::vector<unsigned short>(37, 9)),
        leftWide(2, std::vector<unsigned short>(37, 9));
    // Below, column 21 of the second row is the cheap end. With three equal entries above it the
    // path stays in 21; without the middle one, 20 and 22 tie and 20 wins.
    sameWide[0][20] = sameWide[0][21] = sameWide[0][22] = 0;
    leftWide[0][20] = leftWide[0][22] = 0;
    sameWide[1][21] = leftWide[1][21] = 0;
    // The path's total is 1500 * 765 = 1,147,500, far more than 16 bits hold, so sums must be kept
    // in a wider type than the entries.
    const Graph longRun(1500, std::vector<unsigned short>(3, 765));
    std::vector<long> longRunColumns(1500, 1);
    // The path ends in column 0, the first of equal sums, and column 0 loses the tie to column 1
    // one row up.
    longRunColumns.back() = 0;
    struct Case {
        const char* name;
        Graph graph;
        long lastRow;
        std::vector<long> columns;
    } cases[] = {
        {"follows the cheapest winding line", winding, 11, {2, 3, 3, 4, 4, 3, 2, 2, 1, 1, 2, 2}},
        {"column 0 loses a tie to column 1", Graph(3, {0, 0, 0}), 2, {1, 1, 0}},
        {"the last column keeps a tie", {{0, 0, 0}, {0, 0, 0}, {9, 9, 0}}, 2, {2, 2, 2}},
        {"the same column wins a tie", {{5, 0, 0, 0, 5}, {9, 9, 0, 9, 9}}, 1, {2, 2}},
        {"the left column beats the right on a tie", {{5, 0, 5, 0, 5}, {9, 9, 0, 9, 9}}, 1, {1, 2}},
        {"the same column wins a tie in a wide graph", sameWide, 1, {21, 21}},
        {"the left column beats the right in a wide graph", leftWide, 1, {20, 21}},
        {"an invalid first-row entry may start the path", {{X, X, 5}, {0, X, X}}, 1, {1, 0}},
        {"rows lacking an image narrow the range", cut, 6, {1, 1, 1, 0}},
        {"a row no path reaches restarts the search from the end",
         restart,
         9,
         {1, 1, 0, 3, 3, 3, 3, 3, 3, 3}},
        {"long overlaps of large differences stay reachable", longRun, 1499, longRunColumns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseGraph(Flatten(c.graph), static_cast<long>(c.graph[0].size()),
                 static_cast<long>(c.graph.size()));
        ASSERT_EQ(render.DividingPathGlobal(graph.data()), 0);
        ASSERT_NE(render.m_pwPath, nullptr);
        EXPECT_EQ(render.m_pwPath[1], c.lastRow);
        EXPECT_EQ(Columns(render.m_pwPath), c.columns);
    }
}

TEST_F(SeamTest, NoPathWhereNoSeamFits) {
    struct Case {
        const char* name;
        Graph graph;
    } cases[] = {
        {"one column leaves nothing to choose", Graph(40, {3})},
        {"one row", {{1, 2, 3}}},
        {"nothing covered by both", Graph(5, {X, X, X})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseGraph(Flatten(c.graph), static_cast<long>(c.graph[0].size()),
                 static_cast<long>(c.graph.size()));
        ASSERT_EQ(render.DividingPathGlobal(graph.data()), 0);
        ASSERT_NE(render.m_pwPath, nullptr);
        // Finding no seam is not an error: the call returns 0 and still sets a path buffer, whose
        // length entry is 0.
        EXPECT_EQ(render.m_pwPath[0], 0);
    }
}

TEST_F(SeamTest, LowDifferenceRunsAroundTheSeam) {
    struct Case {
        const char* name;
        std::vector<unsigned short> row;
        long seam;
        long left, right;
    } cases[] = {
        {"runs stop before the first larger difference",
         {50, 10, 45, 10, 0, 20, 46, 0, 0, 0, 0, 0},
         4,
         3,
         1},
        {"a seam difference of 46 starts no run", {0, 0, 0, 0, 46, 0, 0, 0, 0, 0, 0, 0}, 4, 0, 0},
        {"a difference of 45 on the seam does", {9, 9, 9, 9, 45, 9, 9, 9, 9, 9, 9, 9}, 4, 4, 4},
        {"runs end at the band", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, 4, 4},
        {"runs end at the graph's edge", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseGraph(c.row, 12, 1);
        // A path of one row: three entries used, last row 0, then the seam's column.
        unsigned short path[3] = {3, 0, static_cast<unsigned short>(c.seam)};
        render.m_pwPath = path;
        render.m_lBand = 4;
        // The band reaches 4 columns to either side of the seam, so 2 * 4 + 1 = 9 flags, with the
        // seam at index 4.
        render.m_lBandWidth = 9;
        render.m_lPathRows = 1;
        ASSERT_EQ(render.SetWeightedFlags(graph.data()), 0);
        EXPECT_EQ(render.m_plExtent[0], c.left);
        EXPECT_EQ(render.m_plExtent[1], c.right);
        // In the first case the seam is column 4 with runs of 3 and 1, so flags 1 to 5 are set,
        // standing for columns 1 to 5.
        const bool onSeam = c.row[c.seam] <= 45;
        for (long j = 0; j < 9; ++j)
            EXPECT_EQ(render.m_plFlags[j], onSeam && j >= 4 - c.left && j <= 4 + c.right ? 1 : 0)
                << j;
        // The path is a local array of this pass, so the pointer must not outlive it.
        render.m_pwPath = nullptr;
    }
}

// Seam edits on a 40 x 20 graph whose old seam runs straight down column 5.
class SeamEditTest : public SeamTest {
protected:
    void SetUp() override {
        // Without this call the override would leave the fake host's table uninstalled.
        SeamTest::SetUp();
        auto elements = std::make_unique<CStitchElement[]>(2);
        options.m_matrix.SetElements(std::move(elements), 2);
        options.m_matrix.m_lCols = 2;
        options.m_matrix.m_lRows = 1;
        options.m_matrix.m_lCount = 2;
        Graph g(40, std::vector<unsigned short>(20, 100));
        for (auto& row : g) row[5] = 0;
        // The uncovered entry that a rejected edit aims at; it lies off the old seam.
        g[20][17] = X;
        UseGraph(Flatten(g), 20, 40);
        ASSERT_EQ(render.DividingPathGlobal(graph.data()), 0);
        // Ownership of the path moves to the element. The raw pointer is then cleared, so that a
        // later non-null m_pwPath can only come from an edit.
        Element().m_pwPathRight = std::move(render.m_pwPathOwned);
        render.m_pwPath = nullptr;
    }
    CStitchElement& Element() { return *options.m_matrix.GetElement(0, 0); }

    // Runs the edit with points given as (column, row) of the overlap.
    long Edit(tagPOINT control, tagPOINT start, tagPOINT end, unsigned long& accepted,
              unsigned long checkOnly = 0) {
        const tagPOINT points[3] = {control, start, end};
        // Preset to 1, so a rejected edit passes the tests only if the call itself clears it. A
        // point of {-1, -1} means not given.
        accepted = 1;
        return render.DividingPathByPoints(graph.data(), tagPOINT{0, 0}, points, checkOnly,
                                           &accepted);
    }
};

TEST_F(SeamEditTest, PathPassesThroughTheMovedPoint) {
    struct Case {
        const char* name;
        tagPOINT start, end;
        long firstRow, lastRow;
    } cases[] = {
        {"free ends", {-1, -1}, {-1, -1}, 0, 39},
        {"end point keeps the old seam below it", {-1, -1}, {5, 30}, 0, 39},
        {"start point keeps the old seam above it", {5, 10}, {-1, -1}, 0, 39},
        {"both points", {5, 8}, {5, 33}, 0, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long accepted = 0;
        ASSERT_EQ(Edit({12, 20}, c.start, c.end, accepted), 0);
        ASSERT_EQ(accepted, 1u);
        ASSERT_NE(render.m_pwPath, nullptr);
        const std::vector<long> columns = Columns(render.m_pwPath);
        EXPECT_EQ(render.m_pwPath[1], c.lastRow);
        ASSERT_EQ(static_cast<long>(columns.size()), c.lastRow - c.firstRow + 1);
        EXPECT_EQ(columns[20 - c.firstRow], 12);
        for (size_t i = 1; i < columns.size(); ++i)
            EXPECT_LE(std::labs(columns[i] - columns[i - 1]), 1) << i;
        // Away from the point the seam returns to the cheap column.
        for (long r = 0; r <= 12; ++r) EXPECT_EQ(columns[r], 5) << r;
        // At one column per row, going from column 12 to 5 takes seven rows, so the detour fits in
        // rows 13 to 27.
        for (long r = 28; r <= 39; ++r) EXPECT_EQ(columns[r], 5) << r;
    }
}

TEST_F(SeamEditTest, UnusableEditsAreRejectedAndChangeNothing) {
    struct Case {
        const char* name;
        tagPOINT control, start, end;
    } cases[] = {
        {"point already on the seam", {5, 20}, {-1, -1}, {-1, -1}},
        {"point above the start row", {12, 20}, {5, 25}, {-1, -1}},
        {"point on an entry not covered by both images", {17, 20}, {-1, -1}, {-1, -1}},
        {"point on the overlap's border", {12, 0}, {-1, -1}, {-1, -1}},
        {"point outside the overlap", {12, 400}, {-1, -1}, {-1, -1}},
        {"half-given point", {-1, 20}, {-1, -1}, {-1, -1}},
        {"end point beyond the graph", {12, 20}, {-1, -1}, {5, 4000}},
        {"start point beyond the graph's columns", {12, 20}, {99, 3}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long accepted = 0;
        // A rejection is reported through accepted alone; the return value stays 0.
        EXPECT_EQ(Edit(c.control, c.start, c.end, accepted), 0);
        EXPECT_EQ(accepted, 0u);
        EXPECT_EQ(render.m_pwPath, nullptr);
    }
    // With a start point in the same row, a point on the seam is a real edit.
    unsigned long accepted = 0;
    EXPECT_EQ(Edit({5, 20}, {5, 20}, {-1, -1}, accepted), 0);
    EXPECT_EQ(accepted, 1u);
}

TEST_F(SeamEditTest, CheckOnlyAndResetToTheAutomaticSeam) {
    unsigned long accepted = 0;
    EXPECT_EQ(Edit({12, 20}, {-1, -1}, {-1, -1}, accepted, 1), 0);
    EXPECT_EQ(accepted, 1u);
    EXPECT_EQ(render.m_pwPath, nullptr);
    // With no points given, the automatic search runs again and finds the zero-cost column 5 in
    // all 40 rows.
    EXPECT_EQ(Edit({-1, -1}, {-1, -1}, {-1, -1}, accepted), 0);
    ASSERT_NE(render.m_pwPath, nullptr);
    EXPECT_EQ(Columns(render.m_pwPath), std::vector<long>(40, 5));
}

TEST_F(SeamEditTest, AnOldPathOfAnotherGraphIsRefused) {
    // The graph's last row is 39. The same edit is accepted with the intact path, so the refusal
    // comes from the old path alone.
    Element().m_pwPathRight[1] = 45;  // claims rows this graph does not have
    unsigned long accepted = 0;
    EXPECT_EQ(Edit({12, 20}, {-1, -1}, {-1, -1}, accepted), 0);
    EXPECT_EQ(accepted, 0u);
    // An element without an old path is refused in the same way.
    Element().m_pwPathRight.reset();
    EXPECT_EQ(Edit({12, 20}, {-1, -1}, {-1, -1}, accepted), 0);
    EXPECT_EQ(accepted, 0u);
}

}  // namespace
