/*
 * Shows which order and picture are being uploaded and how far along they are. Create builds the
 * window hidden and publishes its id in m_postTarget; ShowWindow and PostMessage then queue
 * messages that Dispatch hands to ProcessMessage, while SetPercent calls it directly. A piece
 * message carries no data: its handler copies the current state from g_Notifier. The end-of-pass
 * message hides the window, pauses and asks the application to try to exit.
 */
#include "progress_wnd.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "layout_paths.h"
#include "order/common/aui_loading.h"
#include "qim/window/application.h"
#include "rems_app.h"
#include "qlog/log.h"

namespace remsa {

namespace {

constexpr float kOpacity = 0.7f;
// Off the corner of the screen's free area: Quillora's order history, which the person
// watches meanwhile, starts at the top left. Below, room for the desktop's title bar too.
constexpr int32_t kCornerGap = 16;
constexpr int32_t kTitleBarAllowance = 32;

}  // namespace

CProgressWnd::~CProgressWnd() {
  // PostMessage reads this id at each call, so clearing it keeps later posts from naming a window
  // that is gone.
  m_postTarget = 0;
}

int CProgressWnd::Create(qim::Window* parent, CRemsApp* app) {
  if (!app) return 0;
  m_pApp = app;
  const std::u16string path = UiResourcePath(u"opupload");
  qim::Ref<qim::Panel> root = qim::Ref<qim::Panel>::Adopt(CreateLayout(path.empty() ? nullptr : path.c_str()));
  if (!root || !Window::Create(root.get(), qim::Rect{}, parent, qim::kWindowClassUtility)) return 0;
  SetMessageHandler(&CProgressWnd::Dispatch, this);
  SetAlpha(kOpacity);
  // The desktop's frame carries the layout's heading as the window's title.
  if (const qim::Element* heading = Find("cata_drag")) SetTitle(heading->GetText());
  const qim::Rect bounds = GetBounds();
  const qim::Size size{bounds.right - bounds.left, bounds.bottom - bounds.top};
  const qim::Rect screen = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  // With a free area of 1920 by 1080 and a window of 300 by 100, the left edge is 1920 - 300 - 16
  // = 1604 and the top 1080 - 100 - 16 - 32 = 932.
  SetBounds(qim::Rect::FromPosSize(
      {screen.right - size.width - kCornerGap, screen.bottom - size.height - kCornerGap - kTitleBarAllowance}, size));
  SetMinSize({0, 0});
  Show(qim::kShowHide);
  m_pOrderID = Find("view_OrderID");
  m_pTitle = Find("view_Complate");
  m_pPercent = Find("view_Complate_num");
  if (m_pTitle) m_pTitle->SetText(u"");
  if (m_pPercent) m_pPercent->SetText(u"");
  // Set last, so a posted message can name this window only once its elements have been looked up.
  m_postTarget = GetId();
  return 1;
}

void CProgressWnd::OnClose() {
  m_postTarget = 0;
  // The handlers test these pointers before use, so a message that still arrives after closing
  // changes no text.
  m_pOrderID = m_pTitle = m_pPercent = nullptr;
}

void CProgressWnd::SetPercent(const char16_t* percentText, const char16_t* orderText) {
  int32_t handled = 0;
  // Called directly and not posted: the message carries bare pointers, which need to be valid only
  // until this returns. A null text leaves its field unchanged.
  ProcessMessage(kMsgSetPercent, reinterpret_cast<intptr_t>(percentText), reinterpret_cast<intptr_t>(orderText),
                 handled);
}

void CProgressWnd::ShowWindow(int command) {
  PostMessage(kMsgShowProgressWindow, static_cast<uintptr_t>(command), 0);
}

void CProgressWnd::PostMessage(uint32_t message, uintptr_t word, intptr_t value) {
  qim::Application::Get().PostMessage(m_postTarget.load(), message, static_cast<intptr_t>(word), value);
}

int32_t CProgressWnd::Dispatch(qim::Window&, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                               void* self) {
  return static_cast<CProgressWnd*>(self)->ProcessMessage(message, word, lparam, handled);
}

int32_t CProgressWnd::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  switch (message) {
    case kMsgShowProgressWindow:
      qlog::Debug("CProgressWnd::OnShowProgress\n");
      Show(static_cast<int32_t>(word));
      break;
    case kMsgSetPercent:
      if (word && m_pPercent) m_pPercent->SetText(reinterpret_cast<const char16_t*>(word));
      if (lparam && m_pOrderID) m_pOrderID->SetText(reinterpret_cast<const char16_t*>(lparam));
      break;
    case kMsgPieceProgress:
      OnNotifyUploadedPiece();
      break;
    case kMsgEndOfPass:
      OnNotifyUploadEnd();
      break;
    default:
      break;
  }
  return 0;
}

void CProgressWnd::OnNotifyUploadedPiece() {
  // Shown once; every later piece leaves the window where the person put it, behind or not.
  if (!IsVisible()) Show(qim::kShowNormal);
  // One copy serves the whole update, so that id, title and percentage are read from the same
  // snapshot.
  const UploadedNotify piece = g_Notifier.Copy();
  CQimStringW text;
  text.Format(u"%u", piece.dwOrderID);
  if (m_pOrderID) m_pOrderID->SetText(static_cast<const char16_t*>(text));
  const std::u16string strings = UiResourcePath(u"opres");
  const CQimStringW format = m_AuiLoader.LoadString(strings.empty() ? nullptr : strings.c_str(), kTitleFormatString);
  if (piece.strTitle.IsEmpty()) qlog::Debug("CProgressWnd::OnNotifyUploadedPiece file name is NULL");
  text.Format(static_cast<const char16_t*>(format), static_cast<const char16_t*>(piece.strTitle));
  if (m_pTitle) m_pTitle->SetText(static_cast<const char16_t*>(text));
  // The doubled sign prints one percent sign: 42 becomes "42% ".
  text.Format(u"%u%% ", piece.dwPercent);
  if (m_pPercent) m_pPercent->SetText(static_cast<const char16_t*>(text));
}

void CProgressWnd::OnNotifyUploadEnd() {
  qlog::Debug("CProgressWnd::OnNotifyUploadEnd \n");
  Show(qim::kShowHide);
  if (!m_pApp) return;
  // The pause blocks the thread running this handler, so the window is hidden before it.
  std::this_thread::sleep_for(std::chrono::milliseconds(m_pApp->Timings().passEndPauseMs));
  m_pApp->NotifyToTryExit();
}

}  // namespace remsa
