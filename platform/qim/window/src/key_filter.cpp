/*
 * Checks a typed character against the key code it came with, so that control characters pass only
 * from their own keys.
 */
#include "qim/window/window_events.h"

namespace qim {

bool FilterKey(KeyFilter filter, uint8_t& character, uint8_t keyCode) {
  if (filter == KeyFilter::kNone) return true;
  switch (character) {
    case kCharReturn:
      return keyCode == kKeyCodeReturn;
    case kCharEscape:
      return keyCode == kKeyCodeEscape;
    case kCharEnter:
      if (keyCode != kKeyCodeKeypadEnter) return false;
      // From here on the keypad key counts as an ordinary Return, since the character is passed by
      // reference.
      character = kCharReturn;
      return true;
    case kCharBackspace:
      return filter != KeyFilter::kMainWindow || keyCode == kKeyCodeDelete;
    default:
      return true;
  }
}

}  // namespace qim
