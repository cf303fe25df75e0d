/*
 * Adds a modal life cycle and keyboard handling to the shell window. DoModal shows the window and
 * blocks in the toolkit's modal loop, which EndDialog quits after storing the result code; DoModal
 * then closes the window. OK and Cancel clicks enter through static callbacks, which find the
 * dialog from their user pointer and end in OnOK or OnCancel.
 */
#include "app/shell/framework/qim_dialog.h"

#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/platform_tools.h"
#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "qim/window/keyboard_focus.h"

const std::u16string& DialogTitle() {
  // Worked out once, on the first call; without a bundle it stays empty and callers leave the
  // window title alone.
  static const std::u16string title = [] {
    const auto bundle = platform::mac::MainBundle();
    return bundle ? qim::pc::ToUtf16(bundle->name()) : std::u16string();
  }();
  return title;
}

int32_t CQUVQimDialog::OnQimOK(qim::Element*, void*) {
  OnOK();
  return 0;
}

int32_t CQUVQimDialog::OnQimCancel(qim::Element*, void*) {
  OnCancel();
  return 0;
}

int32_t CQUVQimDialog::OnQimOK(qim::Element* element, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimDialog>(user)->OnQimOK(element, data) : 0;
}

int32_t CQUVQimDialog::OnQimCancel(qim::Element* element, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimDialog>(user)->OnQimCancel(element, data) : 0;
}

int32_t CQUVQimDialog::DoModal() {
  qim::Window* window = GetWindow();
  if (!window) return endCode_;
  ShowWindow(qim::kShowNormal);
  qim::Application::Get().RunModal(*window);
  Close();
  return endCode_;
}

void CQUVQimDialog::EndDialog(int32_t code) {
  endCode_ = code;
  qim::Application& app = qim::Application::Get();
  if (qim::Window* window = GetWindow()) app.QuitModal(*window);
  // The main window is brought forward once the modal loop has been told to quit, unless it is
  // this dialog's own window or no longer exists.
  if (qim::Window* main = app.GetMainWindow(); main && main != GetWindow() && main->Exists()) {
    main->Activate(true);
    Mac_SendMouseEventToWindow(main);
  }
}

int32_t CQUVQimDialog::ProcessMessage(uint32_t, uint32_t, intptr_t, int32_t& handled) {
  (void)handled;
  return 0;
}

void CQUVQimDialog::RegisterCallBacks() {
  CQUVQimWindow::RegisterCallBacks();
  AddCallBack("butn_Ok", qim::kEventClick, &CQUVQimDialog::OnQimOK);
  AddCallBack("butn_Cancel", qim::kEventClick, &CQUVQimDialog::OnQimCancel);
}

// Besides binding the click, this makes the OK element the window's default button and the Cancel
// element its cancel button, provided an element of that name exists. Other kinds go to the base
// class.
void CQUVQimDialog::SetDefaultCallBackName(const char* name, int32_t kind) {
  qim::Window* window = GetWindow();
  if (kind == kQimCallBackOK) {
    AddCallBack(name, qim::kEventClick, &CQUVQimDialog::OnQimOK);
    if (qim::Element* button = GetElementByName(name, 1); button && window) qim::SetDefaultButton(*window, button);
  } else if (kind == kQimCallBackCancel) {
    AddCallBack(name, qim::kEventClick, &CQUVQimDialog::OnQimCancel);
    if (qim::Element* button = GetElementByName(name, 1); button && window) qim::SetCancelButton(*window, button);
  } else {
    CQUVQimModalWnd::SetDefaultCallBackName(name, kind);
  }
}

void CQUVQimDialog::DidCreate() {
  CQUVQimModalWnd::DidCreate();
  // Bit 0 is what QimDragProc tests before minimising on a double press, so a double press on a
  // dialog's title bar does not minimise it.
  SetFlags(GetFlags() & ~1);
  InstallDialogEvent();
  // Return presses OK, which carries on; Escape presses Cancel, or the close button.
  if (qim::Window* window = GetWindow()) {
    if (qim::Element* ok = GetElementByName("butn_Ok", 1)) qim::SetDefaultButton(*window, ok);
    qim::Element* cancel = GetElementByName("butn_Cancel", 1);
    if (!cancel) cancel = GetElementByName("butn_close", 1);
    if (cancel) qim::SetCancelButton(*window, cancel);
  }
  if (qim::Window* window = GetWindow(); window && !DialogTitle().empty()) window->SetTitle(DialogTitle());
}

void CQUVQimDialog::InstallDialogEvent() {
  if (qim::Window* window = GetWindow()) {
    window->SetKeyFilter(qim::KeyFilter::kDialog);
    window->Activate(true);
  }
}

// Going through an unsigned byte keeps high characters positive: a word of -23 becomes character
// 233.
void CQUVQimDialog::OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  if (message != qim::kMsgKeyDown && message != qim::kMsgKeyRepeat) return;
  // The key message carries the character as a signed byte.
  const uint32_t character = uint8_t(int8_t(word));
  // ProcessMessage goes first so that an override can set handled and keep Escape for itself.
  ProcessMessage(message, character, lparam, handled);
  // Escape closes a dialog that has no button to press for it.
  qim::Window* window = GetWindow();
  if (!handled && message == qim::kMsgKeyDown && character == qim::kCharEscape && window &&
      !qim::GetCancelButton(*window) && !window->IsPopupOpen()) {
    handled = 1;
    EndDialog(-1);
  }
}
