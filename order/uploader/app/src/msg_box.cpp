/*
 * Shows a message box in the uploader's own layout; when that layout is missing, nothing is shown
 * and -1 returned.
 */
#include "layout_paths.h"
#include "order/windows/msg_box.h"
#include "rems_app.h"

namespace remsa {

int32_t DoMsgBox(qim::Window*, const char16_t* text, const char16_t* title, uint32_t flags) {
  const std::u16string layout = UiResourcePath(u"opMessageBox");
  if (layout.empty()) return -1;
  return OrderProducts::DoSubmitFailMsgBox(nullptr, text, title, layout.c_str(), nullptr, flags, nullptr);
}

}  // namespace remsa
