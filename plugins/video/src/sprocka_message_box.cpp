/*
 * Shows modal boxes through a chain of calls: the overload with an id loads the text, the next
 * adds the title, and QimMessageBox finds the layout, runs the box and returns its result. InitRes
 * should have loaded the string table before the first titled box, since the title is read just
 * once.
 */
#include "sprocka_message_box.h"

#include "app/shell/framework/message_box.h"
#include "qim/pc/utf.h"
#include "sprocka_res.h"

namespace sprocka {

int32_t QimMessageBox(qim::Window* parent, const char16_t* message, const char16_t* title, uint32_t style,
                      int secondLayout) {
  char16_t layout[kPathChars] = {};
  const auto bundle = PluginBundle();
  GetAuiPath(bundle.get(), secondLayout ? u"GeneralDialog2.aui" : u"GeneralDialog.aui", layout);
  CQimMessageBox box;
  return box.ShowMessageBox(qim::pc::ToUtf8(layout).c_str(), message, parent, title, style);
}

int32_t QMessageBox(qim::Window* parent, const char16_t* message, uint32_t style, int secondLayout) {
  // Read once: a later change of the table's language leaves the boxes' title as it was.
  static char16_t title[256];
  static bool loaded = false;
  if (!loaded) {
    ResLoadString(kTitleStringId, title, 256);
    // Set even when no string was found; the title then stays empty.
    loaded = true;
  }
  return QimMessageBox(parent, message, title, style, secondLayout);
}

int32_t QMessageBox(qim::Window* parent, long id, uint32_t style) {
  char16_t text[CQimMessageBox::kTextChars] = {};
  ResLoadString(int32_t(id), text, CQimMessageBox::kTextChars);
  return QMessageBox(parent, text, style, 0);
}

}  // namespace sprocka
