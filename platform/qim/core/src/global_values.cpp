/*
 * Holds the capture element, the focus element and the key modifiers for the whole process,
 * without locks and without keeping the elements alive. A focus change repaints both the old and
 * the new holder, while a capture change repaints nothing. Unknown keys read as null and are
 * refused on writing.
 */
#include "qim/global_values.h"

#include "qim/element.h"

namespace qim {

namespace {

Element* g_capture = nullptr;
Element* g_focus = nullptr;
int32_t g_modifiers = 0;

void Repaint(Element* element) {
  if (element) element->Invalidate();
}

}  // namespace

Element* GetGValue(int32_t key) {
  switch (key) {
    case kGValueCapture:
      return g_capture;
    case kGValueFocus:
      return g_focus;
    default:
      return nullptr;
  }
}

bool SetGValue(int32_t key, Element* element) {
  switch (key) {
    case kGValueCapture:
      g_capture = element;
      return true;
    case kGValueFocus: {
      if (g_focus == element) return true;
      Element* old = g_focus;
      g_focus = element;
      // The focused control looks different (field border, ring).
      Repaint(old);
      Repaint(element);
      return true;
    }
    default:
      return false;
  }
}

int32_t GetKeyModifiers() {
  return g_modifiers;
}
void SetKeyModifiers(int32_t modifiers) {
  g_modifiers = modifiers;
}

}  // namespace qim
