/*
 * Runs a modal message box and returns the end code of the button that ended it. Both entry points
 * go through RunMessageBox and differ in where the layout path comes from and whether the OK text
 * can be replaced. Create triggers DidCreate, which shows and wires the buttons, and the title and
 * OK text follow before DoModal.
 */
#include "order/windows/msg_box.h"

#include "order/common/aui_loading.h"
#include "qim/events.h"

namespace OrderProducts {

namespace {

constexpr std::size_t kPathCapacity = 1100;

int32_t RunMessageBox(qim::Window* parent, const char16_t* message, const char16_t* title, const char16_t* layoutPath,
                      uint32_t buttons, const char16_t* okText) {
  CMsgBoxDlg box(message, buttons);
  // The end codes run from 0 to 3, so -1 cannot be mistaken for an answer.
  if (!box.Create(layoutPath, nullptr, parent)) return -1;
  if (qim::Element* titleText = box.Find("view_Title")) titleText->SetText(title ? title : u"");
  if (okText) {
    if (qim::Element* ok = box.Find("butn_Ok")) ok->SetText(okText);
  }
  box.Reposition(parent ? qim::kCentreOnParent : qim::kCentreOnScreen);
  return box.DoModal();
}

}  // namespace

void CMsgBoxDlg::DidCreate() {
  Roles().Bind("title", kRoleDrag);
  Roles().Bind("Button_Close", kRoleClose);
  struct Button {
    const char* name;
    uint32_t bit;
  };
  static constexpr Button kButtons[] = {
      {"butn_Ok", kMsgBoxOk}, {"butn_Cancel", kMsgBoxCancel}, {"butn_Yes", kMsgBoxYes}, {"butn_No", kMsgBoxNo}};
  for (const Button& b : kButtons) {
    qim::Element* element = Find(b.name);
    if (!element) continue;
    // Yes and No together make 4 | 8 = 12. Then 12 & 1 and 12 & 2 are 0, so OK and Cancel are
    // hidden and left without a handler, while 12 & 4 and 12 & 8 are not 0.
    const bool shown = (m_buttons & b.bit) != 0;
    element->Show(shown);
    if (!shown) continue;
    if (b.bit == kMsgBoxOk) Roles().Bind(b.name, kRoleOk);
    if (b.bit == kMsgBoxCancel) Roles().Bind(b.name, kRoleCancel);
    if (b.bit == kMsgBoxYes) element->SetCallback(&CMsgBoxDlg::YesProc, this);
    if (b.bit == kMsgBoxNo) element->SetCallback(&CMsgBoxDlg::NoProc, this);
  }
  // With an empty message, "view_msg" keeps whatever text the layout gave it.
  if (!m_message.IsEmpty()) {
    if (qim::Element* text = Find("view_msg")) text->SetText(static_cast<const char16_t*>(m_message));
  }
}

int32_t CMsgBoxDlg::YesProc(qim::Element*, int32_t code, void*, void* user) {
  if (code == qim::kEventClick && user) static_cast<CMsgBoxDlg*>(user)->EndDialog(kEndYes);
  return 0;
}

int32_t CMsgBoxDlg::NoProc(qim::Element*, int32_t code, void*, void* user) {
  if (code == qim::kEventClick && user) static_cast<CMsgBoxDlg*>(user)->EndDialog(kEndNo);
  return 0;
}

int32_t DoMsgBox(qim::Window* parent, const char16_t* message, const char16_t* title, const char16_t*, const char16_t*,
                 uint32_t buttons) {
  // Zeroed first, so a look-up that writes nothing passes on an empty path, not stray characters.
  char16_t path[kPathCapacity] = {};
  GetAuiPath(u"opMessageBox", path, nullptr, kPathCapacity);
  return RunMessageBox(parent, message, title, path, buttons, nullptr);
}

int32_t DoSubmitFailMsgBox(qim::Window* parent, const char16_t* message, const char16_t* title,
                           const char16_t* layoutPath, const char16_t*, uint32_t buttons, const char16_t* okText) {
  return RunMessageBox(parent, message, title, layoutPath, buttons, okText);
}

}  // namespace OrderProducts
