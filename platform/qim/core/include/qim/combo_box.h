// Combo boxes: a list of items with one selection and an edit part showing the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qim/element.h"

namespace qim {

// The user's choice runs: list closes (2033), selection set, 2031 with the index, then 2032
// when the index differs from the selection the list opened with. So a handler that restores
// a remembered selection on 2033 never undoes the choice.
class ComboBox : public Element {
 public:
  ComboBox() : Element(kKindComboBox) {}
  ComboBox* Copy() const override;

  void Reset();  // removes every item; no selection
  // Inserts at `position` (-1 or past the end appends); the selection follows its item.
  void InsertItem(int32_t position, std::u16string_view text);
  void RemoveItem(int32_t position);
  int32_t GetCount() const { return int32_t(items_.size()); }
  const std::u16string& GetItem(int32_t index) const;
  int32_t GetSel() const { return selection_; }  // QIM_COMBO_GET_SEL; -1 when none
  // QIM_COMBO_SET_SEL: selects an item (no event) and shows its text; -1 clears the
  // selection. An index out of range changes nothing and gives false.
  bool SetSel(int32_t index);
  // The list presentation mode (1 = drop-down list only).
  void SetListMode(int32_t mode) { listMode_ = mode; }
  int32_t GetListMode() const { return listMode_; }

  // User actions.
  void OpenList();                 // 2034
  void CloseList();                // 2033 without a choice
  bool ChooseItem(int32_t index);  // see above; false for an index out of range
  bool IsListOpen() const { return listOpen_; }
  // The keyboard in an open list: the keys move the selection it shows (no event) until an
  // item is chosen; Escape closes it with the selection it opened with.
  void ShowInList(int32_t index);
  void CancelList();
  // Type-ahead: the first item after `after` (wrapping round) whose text starts with `initial`,
  // ignoring case; -1 for none.
  int32_t FindByInitial(char16_t initial, int32_t after) const;

 protected:
  ComboBox(const ComboBox& other);
  int32_t OnInput(int32_t kind, Point local) override;

 private:
  std::vector<std::u16string> items_;
  int32_t selection_ = -1;
  int32_t listMode_ = 0;
  bool listOpen_ = false;
  int32_t selectionAtOpen_ = -1;
};

}  // namespace qim
