/*
 * Builds the About box from its layout, runs it modally and turns clicks and keys into its end.
 * ShowDialog creates, centres and shows the window, then enters DoModal; DidCreate wires the
 * panels through InitUI. From then on PanelProc and ProcessMessage end the dialog through
 * EndDialog.
 */
#include "app/shell/settings/about_dlg.h"

#include "app/shell/framework/map_handler.h"
#include "product_panel.h"

#include "qim/events.h"
#include "qim/window/window_events.h"

namespace {

HelpPageOpener g_helpOpener = nullptr;

constexpr uint32_t kEscape = 27;
constexpr intptr_t kShiftKey = 0x200;

}  // namespace

void SetAboutHelpOpener(HelpPageOpener opener) {
  g_helpOpener = opener;
}

CAboutDlg::CAboutDlg(const char16_t* version) : version_(version ? version : u"") {}

void CAboutDlg::ShowDialog(qim::Window* parent) {
  if (Create("about.aui", nullptr, parent)) {
    RepositionWindow(kQimCentreOnScreen);
    ShowWindow(qim::kShowNormal);
  }
  DoModal();
}

void CAboutDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  InitUI();
}

void CAboutDlg::WillClose() {
  UnInitUI();
}

void CAboutDlg::InitUI() {
  // The cast hides the handler's type from the compiler, so a change to PanelProc's parameters
  // would go unnoticed here.
  const auto handler = reinterpret_cast<void (*)()>(&CAboutDlg::PanelProc);
  if (qim::Panel* root = GetCatalog()) AddCallBack(root, -1, handler);
  for (const char* name : {"hcata", "cata1"})
    if (qim::Element* panel = GetElementByName(name, 1)) AddCallBack(panel, -1, handler);
  ShowProductPanel(*this, &CAboutDlg::PanelProc, version_);
}

int32_t CAboutDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  // Other messages and keys leave `handled` as the caller set it.
  if (message != qim::kMsgKeyDown) return 0;
  if (wparam == kEscape) {
    handled = 1;
    EndDialog(-1);
  } else if (wparam == '/' && (lparam & kShiftKey)) {
    handled = 1;
    if (g_helpOpener) g_helpOpener(0);
  }
  return 0;
}

int32_t CAboutDlg::PanelProc(qim::Element*, int32_t code, void*, void* user) {
  if (user && code == qim::kEventMouseDown) map_handler::OwnerOf<CAboutDlg>(user)->EndDialog(0);
  return 0;
}
