// The list control (kind "list"): a table of text cells under a header of titled columns.
//
// It is a panel whose cells are static-text children, so layouts, dumps and the renderer show
// it as they show any text: header cells are named "head_<column>" and lie along the top
// (kListHeaderHeight high); the cell of (row, column) is named "cell_<row>_<column>" and lies
// kListHeaderHeight + row x row height down, at the sum of the widths of the columns before it.
// A row is inserted with its first cell; the others are set one by one and start empty.
// Setting values from code sends no event. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qim/panel.h"

namespace qim {

inline constexpr Kind kKindList = FourCC("list");
inline constexpr int32_t kListHeaderHeight = 24;
inline constexpr int32_t kListDefaultRowHeight = 20;

// QIM_LIST_INSERT_COLUMN: {mask, format, width, title}; mask and format are kept as given.
struct ListColumn {
  int32_t mask = 0;
  int32_t format = 0;
  int32_t width = 0;
  std::u16string title;
};

// QIM_LIST_SET_CELL: the cell's (row, column).
struct ListCell {
  int32_t row = 0;
  int32_t column = 0;
};

class ListControl : public Panel {
 public:
  ListControl();
  ListControl* Copy() const override;

  // QIM_LIST_SET_HEADER: the image behind the header (a file path; kept, not read here).
  void SetHeader(std::u16string path) { header_ = std::move(path); }
  const std::u16string& GetHeader() const { return header_; }

  // QIM_LIST_INSERT_COLUMN: at index (clamped to 0..count); the index it got.
  int32_t InsertColumn(int32_t index, const ListColumn& column);
  int32_t GetColumnCount() const { return int32_t(columns_.size()); }
  const ListColumn* GetColumn(int32_t index) const;

  // QIM_LIST_SET_ROW_HEIGHT: at least 1.
  void SetRowHeight(int32_t height);
  int32_t GetRowHeight() const { return rowHeight_; }

  // QIM_LIST_DELETE_ALL.
  void DeleteAllRows();
  // QIM_LIST_INSERT_ROW: a new row at index (clamped to 0..count) whose first cell is text;
  // the index it got.
  int32_t InsertRow(int32_t index, std::u16string_view firstCell);
  // QIM_LIST_SET_CELL: false for a cell outside the rows and columns.
  bool SetCell(const ListCell& cell, std::u16string_view text);
  int32_t GetRowCount() const { return int32_t(rows_.size()); }
  // The cell's text; empty outside the table.
  std::u16string GetCell(const ListCell& cell) const;

 protected:
  ListControl(const ListControl& other);

 private:
  // Rebuilds the text children from the columns and rows.
  void Rebuild();

  std::u16string header_;
  std::vector<ListColumn> columns_;
  std::vector<std::vector<std::u16string>> rows_;  // one text per column
  int32_t rowHeight_ = kListDefaultRowHeight;
};

// Adds the kind "list" and the layout tag <list row-height="N">.
void RegisterListKinds();

}  // namespace qim
