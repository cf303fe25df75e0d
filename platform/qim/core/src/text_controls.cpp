#include "qim/text_controls.h"

#include <algorithm>

#include "qim/global_values.h"

namespace qim {

StaticText* StaticText::Copy() const { return new StaticText(*this); }

EditBox* EditBox::Copy() const { return new EditBox(*this); }

void EditBox::SetSelection(int32_t start, int32_t end) {
  const auto length = int32_t(GetText().size());
  selStart_ = std::clamp(start, 0, length);
  selEnd_ = std::clamp(end, selStart_, length);
}

void EditBox::Type(std::u16string_view text) {
  if (!CanTakeInput()) return;
  const std::u16string& current = GetText();
  const auto kept = int32_t(current.size()) - (selEnd_ - selStart_);
  if (limit_ > 0) text = text.substr(0, size_t(std::max(limit_ - kept, 0)));
  std::u16string next = current.substr(0, size_t(selStart_));
  next.append(text);
  next.append(current, size_t(selEnd_));
  const int32_t caret = selStart_ + int32_t(text.size());
  SetText(next);
  SetSelection(caret, caret);
}

void EditBox::Confirm() {
  if (CanTakeInput()) Notify(kEventTextConfirmed, nullptr);
}

int32_t EditBox::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput()) return 0;
  if (kind == kInputPress) SetFocus(this);
  return NotifyMouse(kind, local);
}

void EditBox::OnTextChanged() {
  SetSelection(selStart_, selEnd_);
  Notify(kEventTextChanged, nullptr);
}

}  // namespace qim
