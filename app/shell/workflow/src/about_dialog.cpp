#include "app/shell/workflow/about_dialog.h"

#include "qim/window/application.h"
#include "qim/window/window_events.h"

int32_t g_isAboutPopup = 0;

void CAboutDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  if (qim::Element* version = GetElementByName("version_num1", 1)) {
    version->SetText(version_);
    version->Show(!version_.empty());
  }
  if (qim::Element* about = GetElementByName("cata_about", 1)) about->Show(false);
}

int32_t CAboutDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t, int32_t& handled) {
  if (message != qim::kMsgKeyDown) return 0;
  const uint8_t key = uint8_t(wparam);
  if (key == qim::kCharEscape || key == qim::kCharReturn) {
    handled = 1;
    EndDialog(key == qim::kCharReturn ? 0 : 1);
  }
  return 0;
}

void CAboutDlg::OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  if (message == qim::kMsgMouseUp) {
    handled = 1;
    EndDialog(0);
    return;
  }
  CQUVQimDialog::OnWindowMessage(message, word, lparam, handled);
}

void ShowAboutBox(const std::u16string& version) {
  CAboutDlg about(version);
  qim::Window* main = qim::Application::Get().GetMainWindow();
  if (!about.Create("about.aui", nullptr, main)) return;
  about.RepositionWindow(main ? kQimCentreOnMainWindow : kQimCentreOnScreen);
  g_isAboutPopup = 1;
  about.DoModal();
  g_isAboutPopup = 0;
}
