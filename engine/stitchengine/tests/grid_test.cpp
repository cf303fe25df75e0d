/*
 * Tests the matrix of images behind a stitch: looking up cells, the order in which they are
 * processed, the state of a new element and the building of pyramids. MakeGrid sets up a tiled
 * grid with chosen cells empty, and Listed turns the processing list into column and row pairs
 * that can be compared. The pyramid test also needs a FakeHost, whose callbacks supply the images
 * and record progress.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Host.h"
#include "StitchOptions.h"
#include "fake_host.h"

namespace {

using Cells = std::vector<std::pair<long, long>>;

// A cols x rows grid whose cells listed in `missing` hold no image.
void MakeGrid(CStitchMatrix& m, long cols, long rows, const Cells& missing) {
    m.SetElements(std::unique_ptr<CStitchElement[]>(new CStitchElement[cols * rows]), cols * rows);
    m.m_lStyle = STITCH_TILE;
    m.m_lCols = cols;
    m.m_lRows = rows;
    // The count covers cells that hold an image: 3 x 2 with one missing gives 5. Cells are stored
    // row by row, so (2, 1) is element 1 * 3 + 2 = 5.
    m.m_lCount = cols * rows - static_cast<long>(missing.size());
    for (const auto& [col, row] : missing) m.m_pElements[row * cols + col].m_bExist = 0;
}

Cells Listed(const CStitchMatrix& m) {
    CProcessingList list(m.m_lCols * m.m_lRows);
    m.GetProcessingList(&list);
    Cells cells;
    for (long i = 0; i < list.Count(); ++i) {
        long col, row;
        list.Get(i, &col, &row);
        cells.emplace_back(col, row);
    }
    return cells;
}

TEST(Grid, GetElementGivesNothingOutsideTheGridOrForEmptyCells) {
    CStitchMatrix m;
    EXPECT_EQ(m.GetElement(0, 0), nullptr);  // no element array
    MakeGrid(m, 3, 2, {{2, 1}});
    struct {
        long col, row;
        bool found;
    } cases[] = {{-1, 0, false}, {3, 0, false}, {0, 2, false}, {0, -1, false},
                 {2, 1, false},  {1, 1, true},  {2, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(m.GetElement(c.col, c.row) != nullptr, c.found) << c.col << "," << c.row;
    EXPECT_EQ(m.GetElement(1, 1), &m.m_pElements[4]);
}

TEST(Grid, ProcessingListWalksCellsRowMajorUntilACellAddsNothing) {
    struct Case {
        const char* name;
        long cols, rows;
        Cells missing, expected;
    } cases[] = {
        {"full 3x2 grid", 3, 2, {}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"an empty first row: (1, 0) adds nothing", 2, 2, {{0, 0}, {1, 0}}, {{0, 1}}},
        {"a gap stops the walk", 3, 2, {{1, 0}}, {{0, 0}}},
        {"the last cell missing", 2, 2, {{1, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStitchMatrix m;
        MakeGrid(m, c.cols, c.rows, c.missing);
        // The walk does not resume after a stop: in the gap case (2, 0) and the whole second row
        // hold images and are still not listed.
        EXPECT_EQ(Listed(m), c.expected);
    }
}

TEST(Grid, AFreshElementHasNoPairDataFilesOrPaths) {
    CStitchElement e;
    EXPECT_EQ(e.m_bExist, 1);
    EXPECT_EQ(e.m_bInUse, 1);
    EXPECT_EQ(e.m_twinRight.m_lCount, 0);
    EXPECT_EQ(e.m_twinDown.m_lCount, 0);
    EXPECT_EQ(e.m_lOrderCol, -1);
    EXPECT_EQ(e.m_lOrderRow, -1);
    EXPECT_EQ(e.m_pwPathRight, nullptr);
    EXPECT_EQ(e.m_pwPathDown, nullptr);
    long ids = 0;
    e.ForEachFileId([&](long& id) {
        EXPECT_EQ(id, -1);
        ++ids;
    });
    // Comparing the count catches an id that the visitor skips, which the check inside it could
    // not see.
    EXPECT_EQ(ids, CStitchElement::kFileIdCount);
}

TEST(Grid, TilePyramidsAreBuiltForExistingCellsOnly) {
    FakeHost host;
    StitchCallbackTable table = host.Table();
    Host::Store(table);
    host.Add("img", FakeImage{40, 40, 24});
    // Declared after the host, so it is destroyed first, while the callbacks still have a host to
    // reach.
    CStitchOptions options;
    options.m_lTopLevel = 1;
    MakeGrid(options.m_matrix, 2, 2, {{1, 0}});
    // The empty cell gets a path as well, so the 3 fetches below prove that the exist flag decides
    // and not the path.
    for (long i = 0; i < 4; ++i) CopyPathSlot(options.m_matrix.m_pElements[i].m_szPath, "img");
    ASSERT_EQ(options.m_matrix.BuildAllPyramids(1, options.m_lTopLevel, options.m_lOutputSize), 0);
    EXPECT_EQ(host.gets, 3);
    EXPECT_EQ(options.m_matrix.m_pElements[1].m_lLayerCount, 0);
    // A top level of 1 means layers 0 and 1, one of which is kept on disk.
    EXPECT_EQ(options.m_matrix.m_pElements[3].m_lLayerCount, 2);
    EXPECT_EQ(options.m_matrix.m_pElements[3].m_lDiskLayers, 1);
    // Reports: 0, then per image its start, ..., and 100 last; never backwards.
    EXPECT_EQ(host.reports.front(), 0);
    EXPECT_EQ(host.reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(host.reports.begin(), host.reports.end()));
}

}  // namespace
