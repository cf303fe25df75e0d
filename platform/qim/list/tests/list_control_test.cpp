/*
 * Checks the list control from three sides: the stored texts, the named children that show them,
 * and the ways a list comes into being other than by code calls, namely copying and loading a
 * layout. The tests share a fixture that starts with two columns and no rows.
 */
#include "qim/list/list_control.h"

#include <gtest/gtest.h>

#include "qim/aui.h"

namespace qim {
namespace {

// The columns go in before any row, so each row a test inserts starts with two texts, the second
// one empty.
class ListControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = MakeRef<ListControl>();
    list_->InsertColumn(0, {15, 0, 100, u"No."});
    list_->InsertColumn(1, {15, 0, 200, u"Order"});
  }
  std::u16string Cell(int32_t row, int32_t column) const { return list_->GetCell({row, column}); }
  Ref<ListControl> list_;
};

TEST_F(ListControlTest, RowsAreInsertedWithTheirFirstCellAndFilledCellByCell) {
  EXPECT_EQ(list_->InsertRow(0, u"1"), 0);
  EXPECT_EQ(list_->InsertRow(99, u"2"), 1);  // past the end: appended
  EXPECT_EQ(list_->InsertRow(-5, u"0"), 0);  // before the start: first
  // The insert at the front moved "1" and "2" down to rows 1 and 2, so this fills the second cell
  // of the row that starts with "2".
  EXPECT_TRUE(list_->SetCell({2, 1}, u"42"));
  EXPECT_EQ(list_->GetRowCount(), 3);
  EXPECT_EQ(Cell(0, 0), u"0");
  EXPECT_EQ(Cell(1, 0), u"1");
  EXPECT_EQ(Cell(1, 1), u"");
  EXPECT_EQ(Cell(2, 1), u"42");

  // Cells outside the table are refused and read empty.
  const ListCell outside[] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}};
  // The first two miss by row (valid rows are 0 to 2), the last two by column (0 and 1).
  for (const ListCell& cell : outside) {
    EXPECT_FALSE(list_->SetCell(cell, u"x")) << cell.row << "," << cell.column;
    EXPECT_EQ(list_->GetCell(cell), u"");
  }

  list_->DeleteAllRows();
  EXPECT_EQ(list_->GetRowCount(), 0);
  EXPECT_EQ(list_->GetColumnCount(), 2);
}

TEST_F(ListControlTest, CellsAreTextsPlacedByColumnWidthAndRowHeight) {
  list_->SetRowHeight(128);
  list_->InsertRow(0, u"1");
  list_->InsertRow(1, u"2");
  list_->SetCell({1, 1}, u"1007");
  ASSERT_NE(list_->Find("head_1", false), nullptr);
  EXPECT_EQ(list_->Find("head_1", false)->GetText(), u"Order");
  // Looked up only after the last change, since each change replaces the children.
  Element* cell = list_->Find("cell_1_1", false);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetText(), u"1007");
  // Column 1 starts where column 0, 100 wide, ends; row 1 starts one row height below the header,
  // at 24 + 128 = 152.
  EXPECT_EQ(cell->GetLocalPos().x, 100);
  EXPECT_EQ(cell->GetLocalPos().y, kListHeaderHeight + 128);
  EXPECT_EQ(cell->GetLocalSize().width, 200);
  EXPECT_EQ(cell->GetLocalSize().height, 128);
  // Head and cells only: deleting the rows leaves the two header texts.
  list_->DeleteAllRows();
  EXPECT_EQ(list_->ChildCount(), 2);
}

TEST_F(ListControlTest, ACopyAndALayoutCarryTheTable) {
  list_->SetHeader(u"/ui/rado_sort.Psd");
  list_->InsertRow(0, u"1");
  Ref<ListControl> copy = Ref<ListControl>::Adopt(list_->Copy());
  EXPECT_EQ(copy->GetHeader(), u"/ui/rado_sort.Psd");
  EXPECT_EQ(copy->GetColumn(1)->width, 200);
  EXPECT_EQ(copy->GetCell({0, 0}), u"1");

  // The layout below uses the list tag, so it is registered before the text is loaded.
  RegisterListKinds();
  auto res = AuiResource::LoadText(
      R"(<aui><layout><panel width="400" height="300"><list name="cata_ListCtrl" row-height="40"/></panel></layout></aui>)",
      "list.aui");
  ASSERT_TRUE(res);
  Ref<Panel> root = res->CreateLayout();
  auto* list = root->FindAs<ListControl>("cata_ListCtrl");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetRowHeight(), 40);
  LoadError error;
  // "tall" is no number, so the attribute check returns an error text and the load is expected to
  // fail.
  EXPECT_FALSE(AuiResource::LoadText(R"(<aui><layout><panel><list row-height="tall"/></panel></layout></aui>)",
                                     "bad.aui", &error));
}

}  // namespace
}  // namespace qim
