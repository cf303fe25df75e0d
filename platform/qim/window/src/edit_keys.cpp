/*
 * Translates a key's character into the editing command it stands for. Any other character, typed
 * text included, gives no command and is left to the caller to interpret.
 */
#include "qim/window/edit_keys.h"

#include "qim/window/window_events.h"

namespace qim {

std::optional<EditCommand> EditCommandOfKey(uint8_t character) {
  switch (character) {
    case kCharBackspace:
      return EditCommand::kDeleteBackward;
    case kCharDelete:
      return EditCommand::kDeleteForward;
    case kCharLeftArrow:
      return EditCommand::kCaretLeft;
    case kCharRightArrow:
      return EditCommand::kCaretRight;
    case kCharHome:
      return EditCommand::kCaretStart;
    case kCharEnd:
      return EditCommand::kCaretEnd;
    default:
      return std::nullopt;
  }
}

}  // namespace qim
