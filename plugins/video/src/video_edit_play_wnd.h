// The view the video step's movie is drawn into: a child view of the host's window, placed by
// the step panel over its preview area. It takes no input, so a click on the movie reaches
// the window as if the view were not there.
#pragma once

#include "qim/window/window.h"

namespace sprocka {

class CVideoEditPlayWnd {
 public:
  CVideoEditPlayWnd() = default;
  virtual ~CVideoEditPlayWnd();
  CVideoEditPlayWnd(const CVideoEditPlayWnd&) = delete;
  CVideoEditPlayWnd& operator=(const CVideoEditPlayWnd&) = delete;

  // Adds the view to the window, visible; 1 (0 without a window or when made already).
  int Create(qim::Window* window, void* bundle);
  // Before Create nothing happens.
  void ShowWnd(int show);
  // The view, for the player and for placing it; null before Create.
  qim::ChildView* GetSafeHwnd() const { return m_hView; }

 private:
  qim::Window* m_hParentWnd = nullptr;
  qim::ChildView* m_hView = nullptr;
  void* m_hBundle = nullptr;
};

}  // namespace sprocka
