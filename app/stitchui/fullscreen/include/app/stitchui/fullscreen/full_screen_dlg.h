// The full-screen dialog: the panorama over the whole screen, flat (index 0) or as a
// 360-degree view (index 1), with a tool bar "vcata1" (navigator "cata_browser", tools
// "hcata_tools") that hides itself, with the cursor, 180 ticks after the last mouse or wheel
// activity unless the cursor is over it. Run modally: construct, Create("fullscreen.aui",
// nullptr, main window), SetPict, ShowWindow(3), DoModal.
//
// Keys: Escape (key down only) closes; Command-minus zooms out, Command-plus and
// Command-equals zoom in; Shift-"/" or "z" opens help page 8. The wheel zooms on its vertical
// axis only. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/shell/framework/qim_dialog.h"
#include "app/stitchui/fullscreen/full_screen_view.h"
#include "qim/picture/picture.h"

class CFullScreenDlg : public CQUVQimDialog {
 public:
  static constexpr int32_t kToolBarTicks = 180;
  enum ViewIndex : int32_t { kFlatView = 0, k360View = 1 };

  // 1 while a full-screen dialog exists; the main window's mouse handler reads it.
  static int32_t m_bIsShow;

  CFullScreenDlg();
  ~CFullScreenDlg() override;

  // Goes full screen on the display and makes the window over the screen's available area.
  int32_t Create(const char* layoutName, const SRect32* rect, qim::Window* parent) override;
  void RegisterCallBacks() override;
  void DidCreate() override;
  void WillClose() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void EndDialog(int32_t result) override;

  virtual int32_t Chck360View(qim::Element* element, int32_t code, void* data);
  virtual int32_t BtnZoomInProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t BtnZoomOutProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChckFitin1v1Proc(qim::Element* element, int32_t code, void* data);
  virtual void InitUI();

  void SetPict(qim::Picture* picture);
  void SetActiveView(int32_t index);
  void UpdateZoomBtn();
  void StartTimer();
  void ShowToolBar(int32_t show);
  bool ISCursorInToolBar() const;

  CFullScreenView* GetView(int32_t index) const { return views_[size_t(index)].get(); }
  CFullScreenView* ActiveView() const;
  int32_t IsToolBarShown() const { return toolBarShown_; }
  int32_t GetResult() const { return result_; }

 protected:
  void OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;

 private:
  // One zoom step on the active view (flat first), when it allows one.
  void ZoomStep(bool in);
  int32_t ZoomButton(qim::Element* element, int32_t code, bool in);
  void ZoomByKeyOrWheel(bool in);

  std::array<std::unique_ptr<CFullScreenView>, 2> views_;
  qim::Ref<qim::Picture> picture_;
  int32_t toolBarShown_ = 1;
  int32_t result_ = -1;
  bool wentFullScreen_ = false;
};

// Runs the dialog modally over the main window with the picture.
void RunFullScreen(qim::Picture* picture);
// Makes the result view's full-screen button open this dialog.
void RegisterFullScreenViewer();
