// The tile step inside the program over the stand-in engine: the board filled from the
// engine's grid, Stitch and its checks, swapping, removing, adding, and coming back.
#include "arrangement_fixture.h"

namespace {

using intake::CPictureBinTile;
using V = std::vector<std::string>;

class TileBoardTest : public ArrangementTest {
 protected:
  // Photos dropped in the tile mode, the engine answering with a grid of rows x columns.
  CPictureBinTile* Board(const V& paths, long rows, long columns) {
    ChooseMode("rado_tile");
    Fake().rows = rows;
    Fake().columns = columns;
    // Results wider than high unless a test says otherwise.
    Fake().resultWidth = 1200;
    Fake().resultHeight = 900;
    Drop(paths, 0);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER_TILE);
    return TilePanel() ? TilePanel()->GetBoard() : nullptr;
  }
  // The board as letters, "." for an empty cell.
  static std::string Cells(const CPictureBinTile& board) {
    std::string cells;
    for (const std::string& path : board.CellPaths())
      cells += path.empty() ? '.' : std::filesystem::path(path).stem().string()[0];
    return cells;
  }
  static std::string Engine() {
    std::string order;
    for (const std::string& path : Fake().loaded) order += std::filesystem::path(path).stem().string()[0];
    return order;
  }
  qim::Element* Find(const char* name) { return TilePanel()->GetPanel()->Find(name, true); }
  void Select(int32_t cell) {
    Find("albumtable")->GetParent()->FindAs<qim::Album>("albumtable")->SetItemState({cell, 1});
  }
};

TEST_F(TileBoardTest, EngineGridLiesMirroredOnTheBoard) {
  CPictureBinTile* board = Board(Letters("grid", 6), 2, 3);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(Cells(*board), "DEF.ABC.........");
  EXPECT_EQ(board->GetThumbCount(), 6u);
  EXPECT_TRUE(Find("butn_stitch")->IsEnabled());
  // A swap there and back gives the engine the board's order again.
  board->AdjustSelectedThumbPos(5, 0);
  EXPECT_EQ(Cells(*board), "BEF.ADC.........");
  EXPECT_EQ(Engine(), "ADCBEF");
  board->AdjustSelectedThumbPos(0, 5);
  EXPECT_EQ(Engine(), "ABCDEF");
  // Onto an empty cell: the photo moves there.
  board->AdjustSelectedThumbPos(15, 2);
  EXPECT_EQ(Cells(*board), "DE..ABC........F");
}

// Photos whose pictures are not made yet (the automatic order before the loading timer ran, a
// browser photo without a thumbnail) lie on the board all the same and get them later.
TEST_F(TileBoardTest, PhotosWithoutAPictureYetStayOnTheBoard) {
  CPictureBinTile* board = Board(Letters("waiting", 6), 2, 3);
  ASSERT_NE(board, nullptr);
  // The engine's rows mirrored, as the photo step hands them over: D E F, then A B C.
  std::vector<CThumbnail*> photos;
  for (int32_t cell : {0, 1, 2, 4, 5, 6}) photos.push_back(intake::CopyThumbnail(*board->GetThumbByIndex(cell)));
  photos[1]->SetPict(nullptr);
  photos[4]->SetPict(nullptr);
  board->SetThumbVec(photos, 2, 3);
  intake::DeleteThumbnailCopies(photos);
  EXPECT_EQ(Cells(*board), "DEF.ABC.........");
  EXPECT_EQ(board->GetThumbCount(), 4u) << "E and B wait for their pictures";
  EXPECT_TRUE(TickUntil([board] { return board->GetThumbCount() == 6; }));
  EXPECT_EQ(Cells(*board), "DEF.ABC.........");
}

TEST_F(TileBoardTest, StitchNeedsAFullRectangle) {
  CPictureBinTile* board = Board(Letters("rect", 6), 2, 3);
  ASSERT_NE(board, nullptr);
  // Cell 2 moved onto cell 8: rows of 2, 3 and 1.
  board->AdjustSelectedThumbPos(8, 2);
  AnswerMessages(1);
  qim::PostClick(*Find("butn_stitch"));
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(219)});
  EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 0);
  board->AdjustSelectedThumbPos(2, 8);
  qim::PostClick(*Find("butn_stitch"));
  EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 1);
  EXPECT_EQ(std::make_pair(g_pMainFrame->m_nTileRows, g_pMainFrame->m_nTileCols), std::make_pair(2, 3));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW) << "a result wider than high";
  EXPECT_EQ(g_pMainFrame->m_bPortrait, 0);
}

TEST_F(TileBoardTest, SevenPhotosCannotBeTiled) {
  CPictureBinTile* board = Board(Letters("seven", 8), 2, 4);
  ASSERT_NE(board, nullptr);
  Select(7);
  ASSERT_EQ(board->DeleteThumbnail(), 1);
  ASSERT_EQ(board->GetThumbCount(), 7u);
  AnswerMessages(2);
  qim::PostClick(*Find("butn_stitch"));
  board->ButnAutoOrderProc(Find("butn_order"), qim::kEventClick, nullptr);
  EXPECT_EQ(shown_, (std::vector<std::u16string>{Text(217), Text(217)}));
  EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 0);
}

TEST_F(TileBoardTest, PortraitResultOpensTheVerticalView) {
  CPictureBinTile* board = Board(Letters("tall", 4), 2, 2);
  ASSERT_NE(board, nullptr);
  Fake().resultWidth = 900;
  Fake().resultHeight = 1200;
  qim::PostClick(*Find("butn_stitch"));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW_V);
  EXPECT_EQ(g_pMainFrame->m_bPortrait, 1);
}

TEST_F(TileBoardTest, RemovingSelectsTheNearestPhoto) {
  // No grid from the engine: the photos lie in cells 0 to 5.
  CPictureBinTile* board = Board(Letters("remove", 6), 0, 0);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(Cells(*board), "ABCDEF..........");
  Select(5);
  EXPECT_EQ(board->DeleteThumbnail(), 1);
  EXPECT_EQ(Cells(*board), "ABCDE...........");
  EXPECT_EQ(board->GetCurrentPos(), 4);
  EXPECT_EQ(Engine(), "ABCDE");
  // An empty current cell: nothing to do.
  Select(9);
  EXPECT_EQ(board->DeleteThumbnail(), 1);
  EXPECT_EQ(board->GetThumbCount(), 5u);
}

TEST_F(TileBoardTest, PhotoTheEngineKeepsStaysOnTheBoard) {
  CPictureBinTile* board = Board(Letters("keep", 4), 2, 2);
  ASSERT_NE(board, nullptr);
  Select(4);
  Fake().codes["PSDeleteImages"] = StitchErrFailed;
  AnswerMessages(1);
  EXPECT_EQ(board->DeleteThumbnail(), 0);
  EXPECT_EQ(Cells(*board), "CD..AB..........");
  EXPECT_EQ(board->GetCurrentPos(), 4);
  EXPECT_EQ(g_pMainFrame->GetStitch()->GetImageCount(), 4);
  EXPECT_FALSE(board->GetCache()->IsPaused());
}

TEST_F(TileBoardTest, AddingFillsTheFirstFreeCell) {
  CPictureBinTile* board = Board(Letters("add", 4), 0, 0);
  ASSERT_NE(board, nullptr);
  board->AddChosenFiles(Photos("more", {"E"}));
  board->AdjustOrderStitcher();
  EXPECT_EQ(Cells(*board), "ABCDE...........");
  EXPECT_EQ(Engine(), "EABCD") << "the bottom row first";
}

TEST_F(TileBoardTest, FullBoardCountsPhotosStillLoading) {
  CPictureBinTile* board = Board(Letters("full", 16), 4, 4);
  ASSERT_NE(board, nullptr);
  // Two photos hold their cells while their pictures still load.
  for (int32_t cell : {14, 15}) board->GetThumbByIndex(cell)->SetPict(nullptr);
  const int32_t appends = Fake().CallCount("PSAppendImages");
  AnswerMessages(1);
  board->AddChosenFiles(Photos("more", {"Q"}));
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(218)});
  EXPECT_EQ(Fake().CallCount("PSAppendImages"), appends);
  EXPECT_EQ(board->CellPaths().size(), 16u);
}

TEST_F(TileBoardTest, DraggingAnEmptyCellDoesNotStart) {
  CPictureBinTile* board = Board(Letters("drag", 4), 2, 2);
  ASSERT_NE(board, nullptr);
  qim::AlbumDragBeginRecord empty{2, 0, 0, 1}, full{0, 0, 0, 0};
  EXPECT_EQ(board->AlbumCBK(nullptr, qim::kEventAlbumDragBegin, &empty), 1);
  EXPECT_EQ(empty.accept, 0);
  EXPECT_EQ(board->AlbumCBK(nullptr, qim::kEventAlbumDragBegin, &full), 1);
  EXPECT_EQ(full.accept, 1);
}

TEST_F(TileBoardTest, BoardComesBackFromTheResultView) {
  CPictureBinTile* board = Board(Letters("back", 4), 2, 2);
  ASSERT_NE(board, nullptr);
  board->AdjustSelectedThumbPos(9, 1);
  board->AdjustSelectedThumbPos(1, 9);
  Select(5);
  qim::PostClick(*Find("butn_stitch"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  const CStitch* before = g_pMainFrame->GetStitch();
  g_pMainFrame->SetNeedSave(0);
  qim::PostClick(*g_pMainFrame->GetOptionPanel(OP_VIEW)->GetPanel()->Find("butn_back", true));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER_TILE);
  EXPECT_NE(g_pMainFrame->GetStitch(), before);
  EXPECT_EQ(Cells(*board), "CD..AB..........");
  EXPECT_EQ(Engine(), "ABCD");
  EXPECT_EQ(board->GetCurrentPos(), 5);
  // The pictures come back through the board's cache; then the photos count again.
  EXPECT_TRUE(TickUntil([board] { return board->GetThumbCount() == 4u; }));
}

}  // namespace
