/*
 * Runs a modal dialog on top of the shell's dialog class. ShowDialog creates the window and enters
 * the modal loop. DidCreate ties the stored element names to callback kinds and then calls InitUI,
 * whose counterpart UnInitUI is called from WillClose. ProcessMessage picks out the keys for
 * cancel and OK and leaves other messages to the base class.
 */
#include "custom_dlg.h"

#include "qim/pc/utf.h"
#include "qim/window/window.h"
#include "qim/window/window_events.h"

namespace sprocka {
namespace {

constexpr size_t kNameChars = 31;

// The order the roles are bound in, by constructor argument, and the kind each gets.
struct Role {
  size_t argument;
  int32_t kind;
};
constexpr Role kBindOrder[] = {{0, kQimCallBackDrag},   {5, kQimCallBackResize}, {4, kQimCallBackMaximize},
                               {3, kQimCallBackCancel}, {2, kQimCallBackCancel}, {1, kQimCallBackOK}};

std::string Name(const char* name) {
  return name ? std::string(name).substr(0, kNameChars) : std::string();
}

}  // namespace

CCustomDlg::CCustomDlg(const char* title, const char* ok, const char* cancel, const char* close, const char* role5,
                       const char* role6)
    : names_{Name(title), Name(ok), Name(cancel), Name(close), Name(role5), Name(role6)} {}

int32_t CCustomDlg::ShowDialog(const char16_t* layoutPath, const char16_t* title, qim::Window* parent) {
  const std::string layout = layoutPath ? qim::pc::ToUtf8(layoutPath) : std::string();
  // A failed Create skips only the steps that need a window; DoModal is still called and its
  // result returned.
  if (Create(layout.c_str(), nullptr, parent)) {
    if (title) RawWindow()->SetTitle(title);
    RepositionWindow(parent ? kQimCentreOnParent : kQimCentreOnScreen);
    ShowWindow(qim::kShowNormal);
  }
  return DoModal();
}

void CCustomDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  for (const Role& role : kBindOrder) {
    if (!names_[role.argument].empty()) SetDefaultCallBackName(names_[role.argument].c_str(), role.kind);
  }
  // Comes after the binding, so an override of InitUI finds the roles already set.
  InitUI();
}

void CCustomDlg::WillClose() {
  // Runs before the base class's own closing work, the reverse of the order in DidCreate.
  UnInitUI();
  CQUVQimDialog::WillClose();
}

bool CCustomDlg::PopupOpen() const {
  const qim::Window* window = GetWindow();
  return window && window->IsPopupOpen();
}

int32_t CCustomDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  if (message != qim::kMsgKeyDown && message != qim::kMsgKeyRepeat) {
    return CQUVQimDialog::ProcessMessage(message, wparam, lparam, handled);
  }
  // While a pop-up is open the key goes on to the base class, so it reaches neither OnEscKeyDown
  // nor OnOK from here.
  if (wparam == qim::kCharEscape && !PopupOpen()) {
    handled = 1;
    OnEscKeyDown();
  } else if ((wparam == qim::kCharReturn || wparam == 3) && !names_[1].empty() && !PopupOpen()) {
    handled = 1;
    OnOK();
  } else {
    return CQUVQimDialog::ProcessMessage(message, wparam, lparam, handled);
  }
  return 0;
}

}  // namespace sprocka
