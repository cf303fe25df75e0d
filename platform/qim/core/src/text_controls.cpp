/*
 * Edits the text of an edit box by UTF-16 index without leaving the caret or a selection edge
 * inside a surrogate pair. Typing and deleting go through Replace, which applies the length limit,
 * while caret commands go through Select. Both keep the selection as an ordered start and end,
 * with caretAtStart_ telling which end moves.
 */
#include "qim/text_controls.h"

#include <algorithm>
#include <utility>

#include "qim/global_values.h"

namespace qim {

namespace {

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// True when `index` falls between the two halves of a surrogate pair.
bool InsidePair(std::u16string_view text, int32_t index) {
  return index > 0 && size_t(index) < text.size() && IsHighSurrogate(text[size_t(index) - 1]) &&
         IsLowSurrogate(text[size_t(index)]);
}

// Steps over a whole pair: in a text of one letter and one pair, index 3 goes to 1, and
// NextBoundary takes 1 back to 3.
int32_t PreviousBoundary(std::u16string_view text, int32_t index) {
  if (index <= 0) return 0;
  --index;
  return InsidePair(text, index) ? index - 1 : index;
}

int32_t NextBoundary(std::u16string_view text, int32_t index) {
  const auto length = int32_t(text.size());
  if (index >= length) return length;
  ++index;
  return InsidePair(text, index) ? index + 1 : index;
}

}  // namespace

StaticText* StaticText::Copy() const {
  return new StaticText(*this);
}

EditBox* EditBox::Copy() const {
  return new EditBox(*this);
}

void EditBox::SetSelection(int32_t start, int32_t end) {
  const auto length = int32_t(GetText().size());
  start = std::clamp(start, 0, length);
  Select(start, std::clamp(end, start, length));
}

// Widens a selection outwards to whole pairs. A collapsed caret inside a pair moves in front of it
// instead, so that it does not become a selection.
void EditBox::Select(int32_t anchor, int32_t caret) {
  const std::u16string& text = GetText();
  const auto length = int32_t(text.size());
  anchor = std::clamp(anchor, 0, length);
  caret = std::clamp(caret, 0, length);
  int32_t start = std::min(anchor, caret);
  int32_t end = std::max(anchor, caret);
  const bool collapsed = start == end;
  if (InsidePair(text, start)) --start;
  if (InsidePair(text, end)) end = collapsed ? start : end + 1;
  const bool caretAtStart = caret < anchor;
  if (start == selStart_ && end == selEnd_ && caretAtStart == caretAtStart_) return;
  selStart_ = start;
  selEnd_ = end;
  caretAtStart_ = caretAtStart;
  Invalidate();  // the caret or highlight moved
}

// Needs from <= to, both inside the text. With a limit of 5, inserting "defg" at the end of "abc"
// leaves room for 2 units and gives "abcde".
void EditBox::Replace(int32_t from, int32_t to, std::u16string_view text) {
  const std::u16string& current = GetText();
  if (limit_ > 0) {
    auto room = std::max(limit_ - (int32_t(current.size()) - (to - from)), 0);
    // Cutting here would keep half a pair, so the whole pair is dropped.
    if (InsidePair(text, room)) --room;
    text = text.substr(0, size_t(room));
  }
  std::u16string next = current.substr(0, size_t(from));
  next.append(text);
  next.append(current, size_t(to));
  const int32_t caret = from + int32_t(text.size());
  // Equal text moves only the caret and skips SetText, for instance on a backward delete at index
  // 0.
  if (next == current) {
    Select(caret, caret);
    return;
  }
  // Placed before the text changes so that handlers of the change see the new caret.
  selStart_ = selEnd_ = caret;
  caretAtStart_ = false;
  SetText(next);
}

void EditBox::Type(std::u16string_view text) {
  if (CanTakeInput()) Replace(selStart_, selEnd_, text);
}

void EditBox::Edit(EditCommand command, bool extendSelection) {
  if (!CanTakeInput()) return;
  const std::u16string& text = GetText();
  const int32_t caret = GetCaret();
  const bool selected = selStart_ != selEnd_;
  switch (command) {
    case EditCommand::kDeleteBackward:
      Replace(selected ? selStart_ : PreviousBoundary(text, caret), selEnd_, {});
      break;
    case EditCommand::kDeleteForward:
      Replace(selStart_, selected ? selEnd_ : NextBoundary(text, caret), {});
      break;
    case EditCommand::kCaretLeft:
      if (extendSelection) {
        Select(GetAnchor(), PreviousBoundary(text, caret));
      } else {
        // With a selection, a plain arrow goes to its edge and does not step further.
        const int32_t to = selected ? selStart_ : PreviousBoundary(text, caret);
        Select(to, to);
      }
      break;
    case EditCommand::kCaretRight:
      if (extendSelection) {
        Select(GetAnchor(), NextBoundary(text, caret));
      } else {
        const int32_t to = selected ? selEnd_ : NextBoundary(text, caret);
        Select(to, to);
      }
      break;
    case EditCommand::kCaretStart:
      Select(extendSelection ? GetAnchor() : 0, 0);
      break;
    case EditCommand::kCaretEnd: {
      const auto length = int32_t(text.size());
      Select(extendSelection ? GetAnchor() : length, length);
      break;
    }
  }
}

void EditBox::Confirm() {
  if (CanTakeInput()) Notify(kEventTextConfirmed, nullptr);
}

int32_t EditBox::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput()) return 0;
  // Focus moves first, so mouse handlers already find the box focused.
  if (kind == kInputPress) SetFocus(this);
  return NotifyMouse(kind, local);
}

void EditBox::OnTextChanged(std::function<void(const std::u16string&)> handler) {
  if (!handler) return;
  // The text is read when the event runs, so the handler gets the value of that moment.
  On(kEventTextChanged, [this, run = std::move(handler)](void*) { run(GetText()); });
}

void EditBox::TextChanged() {
  // The new text may be shorter, so the selection is fitted to it before handlers run: a caret at
  // 5 in a text of 3 goes to 3.
  Select(GetAnchor(), GetCaret());
  Notify(kEventTextChanged, nullptr);
}

}  // namespace qim
