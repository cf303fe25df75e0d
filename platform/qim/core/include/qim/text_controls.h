// Static texts and edit boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qim/element.h"

namespace qim {

// Shows the element text; string resources are static texts too.
class StaticText : public Element {
 public:
  StaticText() : Element(kKindStaticText) {}
  explicit StaticText(std::u16string_view text) : Element(kKindStaticText) { SetText(text); }
  StaticText* Copy() const override;

 protected:
  StaticText(const StaticText&) = default;
};

// What an editing key does to an edit box.
enum class EditCommand : int32_t {
  kDeleteBackward,  // Backspace: the selection, or the character before the caret
  kDeleteForward,   // Delete: the selection, or the character after the caret
  kCaretLeft,
  kCaretRight,
  kCaretStart,
  kCaretEnd,
};

// Editable text. Every change of the text, typed or set, sends event 2091; handlers that
// only want typing check that the box holds the keyboard focus. Editing steps over whole
// characters: a surrogate pair is never split.
class EditBox : public Element {
 public:
  EditBox() : Element(kKindEditBox) {}
  EditBox* Copy() const override;

  // Most characters the user can type; 0 = no limit.
  void SetLimit(int32_t maxChars) { limit_ = maxChars < 0 ? 0 : maxChars; }
  int32_t GetLimit() const { return limit_; }
  // Selection [start, end) in characters, clamped to the text and widened to whole surrogate
  // pairs (a caret inside one goes before it). The caret is at the end.
  void SetSelection(int32_t start, int32_t end);
  int32_t GetSelectionStart() const { return selStart_; }
  int32_t GetSelectionEnd() const { return selEnd_; }
  // The selection's moving end; the other end is where a Shift-selection started.
  int32_t GetCaret() const { return caretAtStart_ ? selStart_ : selEnd_; }

  // The user typed `text`: it replaces the selection, cut to the limit; the caret follows it.
  void Type(std::u16string_view text);
  // An editing key. A caret move with `extendSelection` (Shift) moves only the caret end of the
  // selection; without it a selection collapses to the side moved to.
  void Edit(EditCommand command, bool extendSelection = false);
  // The user confirmed the text (Return): event 2094.
  void Confirm();
  // Runs `handler` with the new text on every change (2091), typed or set.
  void OnTextChanged(std::function<void(const std::u16string& text)> handler);

 protected:
  EditBox(const EditBox&) = default;
  int32_t OnInput(int32_t kind, Point local) override;
  void TextChanged() override;

 private:
  int32_t GetAnchor() const { return caretAtStart_ ? selEnd_ : selStart_; }
  // Selects from `anchor` to `caret`, clamped and widened to whole pairs; repaints on change.
  void Select(int32_t anchor, int32_t caret);
  // Replaces [from, to) with `text` cut to the limit; the caret follows the new text.
  void Replace(int32_t from, int32_t to, std::u16string_view text);

  int32_t limit_ = 0;
  int32_t selStart_ = 0;
  int32_t selEnd_ = 0;
  bool caretAtStart_ = false;
};

}  // namespace qim
