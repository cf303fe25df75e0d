/*
 * Decides whether the uploader may end when asked to. Create loads the layout and routes messages
 * through the static Dispatch to ProcessMessage, with the window itself as context. A close or
 * quit request hides the window and asks the application; a forced exit calls ExitNow and sets
 * m_bShutDown, after which requests are granted even when the application refuses.
 */
#include "main_wnd.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "layout_paths.h"
#include "order/common/aui_loading.h"
#include "qim/button.h"
#include "rems_app.h"
#include "qlog/log.h"

namespace remsa {

bool CRemsMainWnd::Create(qim::Window* parent, CRemsApp* app) {
  if (!app) return false;
  m_pApp = app;
  const std::u16string path = UiResourcePath(u"remsmgr");
  qim::Ref<qim::Panel> root = qim::Ref<qim::Panel>::Adopt(CreateLayout(path.empty() ? nullptr : path.c_str()));
  if (!root || !Window::Create(root.get(), qim::Rect{}, parent)) return false;
  SetMessageHandler(&CRemsMainWnd::Dispatch, this);
  if (auto* close = FindAs<qim::Button>("butn_close")) {
    close->OnClick([this] {
      Show(qim::kShowHide);
      if (AskForClose()) Close();
    });
  }
  return true;
}

int32_t CRemsMainWnd::Dispatch(qim::Window&, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                               void* self) {
  return static_cast<CRemsMainWnd*>(self)->ProcessMessage(message, word, lparam, handled);
}

int32_t CRemsMainWnd::ProcessMessage(uint32_t message, intptr_t, intptr_t, int32_t& handled) {
  handled = 0;
  switch (message) {
    case kMsgCloseRequest:
    case kMsgQuitRequest:
      handled = 1;
      return OnExitWindows();
    case kMsgForcedExit:
      handled = 1;
      if (m_pApp) m_pApp->ExitNow();
      m_bShutDown = 1;
      return 0;
    default:
      return 0;
  }
}

int32_t CRemsMainWnd::OnExitWindows() {
  Show(qim::kShowHide);
  if (m_pApp && m_pApp->CanExitNow() == 1) return 1;
  return m_bShutDown;
}

// Stop runs only after both checks pass. On a refusal the close button's handler has already
// hidden the window, which then stays open but unseen.
int CRemsMainWnd::AskForClose() {
  if (!m_pApp) return 1;
  qlog::Debug("CRemsApp::CanExitNow\n");
  if (m_pApp->ProgressWnd().IsVisible()) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(1));
  if (!m_pApp->ClientMgr().CanExitNow()) return 0;
  m_pApp->ClientMgr().Stop();
  return 1;
}

}  // namespace remsa
