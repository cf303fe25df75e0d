/*
 * Keeps a combo box's items, its selection (-1 for none) and whether its list is open. Opening the
 * list records the current selection. ShowInList may then move the selection as a preview;
 * CancelList goes back to the recorded index, while ChooseItem compares with it to decide whether
 * to report a change as well as a choice.
 */
#include "qim/combo_box.h"

namespace qim {

// The open state and the selection recorded at opening are not taken over from the original.
ComboBox::ComboBox(const ComboBox& other)
    : Element(other), items_(other.items_), selection_(other.selection_), listMode_(other.listMode_) {}

ComboBox* ComboBox::Copy() const {
  return new ComboBox(*this);
}

void ComboBox::Reset() {
  items_.clear();
  selection_ = -1;
  Invalidate();
}

void ComboBox::InsertItem(int32_t position, std::u16string_view text) {
  const int32_t count = GetCount();
  if (position < 0 || position > count) position = count;
  items_.insert(items_.begin() + position, std::u16string(text));
  // Keeps the same item selected as the indexes shift: inserting at 1 while 2 is selected moves
  // the selection to 3. With no selection, -1 stays below every valid position.
  if (selection_ >= position) ++selection_;
  Invalidate();
}

void ComboBox::RemoveItem(int32_t position) {
  if (position < 0 || position >= GetCount()) return;
  items_.erase(items_.begin() + position);
  if (selection_ == position)
    selection_ = -1;
  else if (selection_ > position)
    --selection_;
  Invalidate();
}

const std::u16string& ComboBox::GetItem(int32_t index) const {
  static const std::u16string kNone;
  return index >= 0 && index < GetCount() ? items_[size_t(index)] : kNone;
}

bool ComboBox::SetSel(int32_t index) {
  if (index == -1) {
    selection_ = -1;
    Invalidate();
    return true;
  }
  if (index < 0 || index >= GetCount()) return false;
  selection_ = index;
  SetText(items_[size_t(index)]);
  Invalidate();
  return true;
}

void ComboBox::OpenList() {
  if (listOpen_ || !CanTakeInput()) return;
  listOpen_ = true;
  selectionAtOpen_ = selection_;
  Notify(kEventComboListOpened, nullptr);
}

void ComboBox::CloseList() {
  if (!listOpen_) return;
  listOpen_ = false;
  Notify(kEventComboListClosed, nullptr);
}

void ComboBox::ShowInList(int32_t index) {
  if (listOpen_ && index >= 0 && index < GetCount()) SetSel(index);
}

void ComboBox::CancelList() {
  if (!listOpen_) return;
  SetSel(selectionAtOpen_);
  CloseList();
}

int32_t ComboBox::FindByInitial(char16_t initial, int32_t after) const {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  const int32_t count = GetCount();
  for (int32_t step = 1; step <= count; ++step) {
    // Searches in a circle from just past the start and ends on the start itself: with 3 items and
    // after = 1 the order is 2, 0, 1. A negative start begins at item 0.
    const int32_t index = ((after < 0 ? -1 : after) + step) % count;
    const std::u16string& text = items_[size_t(index)];
    if (!text.empty() && lower(text.front()) == lower(initial)) return index;
  }
  return -1;
}

bool ComboBox::ChooseItem(int32_t index) {
  if (index < 0 || index >= GetCount() || !CanTakeInput()) return false;
  Ref<Element> self = Ref<Element>::Retained(this);
  // A preview may already have moved selection_, so with an open list the change is judged against
  // the index recorded at opening.
  const int32_t before = listOpen_ ? selectionAtOpen_ : selection_;
  CloseList();
  SetSel(index);
  int32_t chosen = index;
  Notify(kEventComboChosen, &chosen);
  if (index != before) {
    // Set again because the handlers of the first event got a pointer to this variable and may
    // have written to it.
    chosen = index;
    Notify(kEventComboChanged, &chosen);
  }
  return true;
}

int32_t ComboBox::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput()) return 0;
  Ref<Element> self = Ref<Element>::Retained(this);
  NotifyMouse(kind, local);
  if (kind == kInputPress) {
    if (listOpen_)
      CloseList();
    else
      OpenList();
  }
  return 1;
}

}  // namespace qim
