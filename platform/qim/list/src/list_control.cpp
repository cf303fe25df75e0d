/*
 * Holds the table as column records and rows of strings, and mirrors it into static-text children
 * that do the showing. The strings are the source: reads go to them, and each change to columns,
 * rows, cells or row height edits the data first and then rebuilds the children from scratch. A
 * child looked up before such a change is therefore no longer in the list after it. Registration
 * makes the control available both as an object kind and as a layout tag.
 */
#include "qim/list/list_control.h"

#include <algorithm>
#include <string>

#include "qim/aui.h"
#include "qim/text_controls.h"

namespace qim {

namespace {

int32_t Clamp(int32_t index, size_t count) {
  return std::clamp(index, 0, int32_t(count));
}

void AddText(Panel* list, std::string name, std::u16string_view text, Rect at) {
  Ref<StaticText> cell = MakeRef<StaticText>(text);
  cell->SetName(name);
  cell->SetLocalPos({at.left, at.top});
  cell->SetLocalSize({at.right - at.left, at.bottom - at.top});
  cell->InsertInto(list, -1);
}

// Returns an error text for the layout loader, or an empty string when the attributes were taken.
std::string ConfigureList(Element& element, const std::map<std::string, std::string>& given) {
  // The cast holds because the "list" tag is registered with a factory that makes a ListControl.
  auto& list = static_cast<ListControl&>(element);
  for (const auto& [name, value] : given) {
    if (name != "row-height") continue;
    size_t used = 0;
    int32_t height = 0;
    try {
      height = std::stoi(value, &used);
    } catch (...) {
      used = 0;
    }
    // Comparing used with the full length refuses trailing characters: "12px" parses as 12 but
    // uses 2 of 4. An empty value throws and leaves used equal to its size of 0, so the height
    // test is what refuses it.
    if (used != value.size() || height < 1) return "attribute \"row-height\" needs a height, not \"" + value + "\"";
    list.SetRowHeight(height);
  }
  return {};
}

}  // namespace

ListControl::ListControl() : Panel(kKindList) {}

ListControl::ListControl(const ListControl& other)
    : Panel(other),
      header_(other.header_),
      columns_(other.columns_),
      rows_(other.rows_),
      rowHeight_(other.rowHeight_) {}

ListControl* ListControl::Copy() const {
  return new ListControl(*this);
}

int32_t ListControl::InsertColumn(int32_t index, const ListColumn& column) {
  index = Clamp(index, columns_.size());
  columns_.insert(columns_.begin() + index, column);
  // Existing rows get an empty text at the same index, so no row becomes shorter than columns_;
  // Rebuild indexes rows by column without a check.
  for (auto& row : rows_) row.insert(row.begin() + index, std::u16string());
  Rebuild();
  return index;
}

const ListColumn* ListControl::GetColumn(int32_t index) const {
  return index >= 0 && index < GetColumnCount() ? &columns_[size_t(index)] : nullptr;
}

void ListControl::SetRowHeight(int32_t height) {
  rowHeight_ = std::max(height, 1);
  Rebuild();
}

void ListControl::DeleteAllRows() {
  rows_.clear();
  Rebuild();
}

int32_t ListControl::InsertRow(int32_t index, std::u16string_view firstCell) {
  index = Clamp(index, rows_.size());
  // At least one text, so that row[0] exists even before a column is inserted.
  std::vector<std::u16string> row(std::max<size_t>(columns_.size(), 1));
  row[0] = firstCell;
  rows_.insert(rows_.begin() + index, std::move(row));
  Rebuild();
  return index;
}

bool ListControl::SetCell(const ListCell& cell, std::u16string_view text) {
  if (cell.row < 0 || cell.row >= GetRowCount() || cell.column < 0 || cell.column >= GetColumnCount()) return false;
  rows_[size_t(cell.row)][size_t(cell.column)] = text;
  Rebuild();
  return true;
}

std::u16string ListControl::GetCell(const ListCell& cell) const {
  if (cell.row < 0 || cell.row >= GetRowCount() || cell.column < 0) return {};
  const auto& row = rows_[size_t(cell.row)];
  return size_t(cell.column) < row.size() ? row[size_t(cell.column)] : std::u16string();
}

// Detaches every child, not just the cells, then lays out column by column. With widths 100 and
// 200 and row height 20, cell_1_1 spans 100 to 300 across and 44 to 64 down (24 + 1 x 20).
void ListControl::Rebuild() {
  while (ChildCount() > 0) ChildAt(ChildCount() - 1)->Detach();
  int32_t left = 0;
  for (size_t c = 0; c < columns_.size(); ++c) {
    const int32_t right = left + columns_[c].width;
    AddText(this, "head_" + std::to_string(c), columns_[c].title, {left, 0, right, kListHeaderHeight});
    for (size_t r = 0; r < rows_.size(); ++r) {
      const int32_t top = kListHeaderHeight + int32_t(r) * rowHeight_;
      AddText(this, "cell_" + std::to_string(r) + "_" + std::to_string(c), rows_[r][c],
              {left, top, right, top + rowHeight_});
    }
    left = right;
  }
}

void RegisterListKinds() {
  RegisterObjectKind(kKindList, [] { return Ref<Object>(MakeRef<ListControl>()); });
  RegisterLayoutTag({"list", [] { return Ref<Element>(MakeRef<ListControl>()); }, {"row-height"}, &ConfigureList});
}

}  // namespace qim
