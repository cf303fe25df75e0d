/*
 * Adds one child view to the host's window, shows or hides it, and removes it in the destructor,
 * so the window must outlive this object.
 */
#include "video_edit_play_wnd.h"

namespace sprocka {

CVideoEditPlayWnd::~CVideoEditPlayWnd() {
  if (m_hParentWnd && m_hView) m_hParentWnd->RemoveChildView(m_hView);
}

int CVideoEditPlayWnd::Create(qim::Window* window, void* bundle) {
  if (!window || m_hView) return 0;
  m_hParentWnd = window;
  m_hBundle = bundle;
  m_hView = window->AddChildView();
  m_hView->Show(true);
  return 1;
}

void CVideoEditPlayWnd::ShowWnd(int show) {
  if (m_hView) m_hView->Show(show != 0);
}

}  // namespace sprocka
