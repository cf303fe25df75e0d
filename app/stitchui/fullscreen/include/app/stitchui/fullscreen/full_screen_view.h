// The base of the full-screen dialog's two views: the flat viewer and the 360-degree viewer.
// A view is a step-panel-like part of the dialog's layout that the dialog shows, hides, hands
// the picture and asks to zoom.
#pragma once

#include <cstdint>

#include "app/shell/workflow/option_panel.h"
#include "qim/picture/picture.h"

class CFullScreenDlg;

class CFullScreenView : public COptionPanel {
 public:
  using COptionPanel::COptionPanel;
  ~CFullScreenView() override = default;

  void ActiveSelf() override { COptionPanel::ActiveSelf(); }
  void DeactiveSelf() override { COptionPanel::DeactiveSelf(); }
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override {
    (void)message, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override {
    (void)command, (void)word, (void)lparam, (void)handled;
    return 0;
  }
  virtual void SetContainer(CFullScreenDlg* container) { container_ = container; }
  virtual void SetPict(qim::Picture* picture) = 0;
  virtual bool CanZoomOut() const = 0;
  virtual bool CanZoomIn() const = 0;
  virtual bool CanActualSize() const = 0;
  virtual void DoZoomOut() = 0;
  virtual void DoZoomIn() = 0;
  virtual void DoActualSize() = 0;
  virtual void DoFitin() = 0;
  // The cursor for where the mouse is, after a key or the wheel changed the zoom.
  virtual void UpdateCursorByAccKey() = 0;
  virtual void NavigatorPanelShow() = 0;

  CFullScreenDlg* GetContainer() const { return container_; }

 protected:
  CFullScreenDlg* container_ = nullptr;
};
