// Static texts and edit boxes.
#pragma once

#include <cstdint>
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

// Editable text. Every change of the text, typed or set, sends event 2091; handlers that
// only want typing check that the box holds the keyboard focus.
class EditBox : public Element {
 public:
  EditBox() : Element(kKindEditBox) {}
  EditBox* Copy() const override;

  // Most characters the user can type; 0 = no limit.
  void SetLimit(int32_t maxChars) { limit_ = maxChars < 0 ? 0 : maxChars; }
  int32_t GetLimit() const { return limit_; }
  // Selection [start, end) in characters, clamped to the text.
  void SetSelection(int32_t start, int32_t end);
  int32_t GetSelectionStart() const { return selStart_; }
  int32_t GetSelectionEnd() const { return selEnd_; }

  // The user typed `text`: it replaces the selection, cut to the limit; the caret follows it.
  void Type(std::u16string_view text);
  // The user confirmed the text (Return): event 2094.
  void Confirm();

 protected:
  EditBox(const EditBox&) = default;
  int32_t OnInput(int32_t kind, Point local) override;
  void OnTextChanged() override;

 private:
  int32_t limit_ = 0;
  int32_t selStart_ = 0;
  int32_t selEnd_ = 0;
};

}  // namespace qim
