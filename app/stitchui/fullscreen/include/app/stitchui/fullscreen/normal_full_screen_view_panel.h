// The flat full-screen viewer: the picture in the image control "imgc_imagcontrol" with 17
// zoom levels, the hand tool and the navigator on "cata_browser".
//
// Zoom levels are recomputed for each picture and control size from the fit scale f of the
// picture into the control's inner area: f >= 1 gives f + i f / 16 (f to 2f); f < 1 gives
// f + i (1 - f) / 8 up to level 7 and 1 + (i - 8) / 8 from level 8 (1.0 to 2.0). Level 0 is
// "fit"; level 8 is the actual size when the picture is larger than the control. Each level is
// kept as {value x 10000, 10000}.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/stitchui/fullscreen/full_screen_view.h"
#include "app/stitchui/view/navigator_panel.h"
#include "qim/imgc/image_control.h"

class CNormalFullScreenViewPanel : public CFullScreenView {
 public:
  static constexpr int32_t s_NumZoom = 17;
  static constexpr int32_t kActualSizeLevel = 8;
  // Shared by every flat viewer.
  static std::array<qim::ZoomDiv, s_NumZoom> s_mgZoom;

  // `element` is the image control "imgc_imagcontrol" of the dialog's layout.
  CNormalFullScreenViewPanel(qim::Panel* root, qim::Panel* element);
  ~CNormalFullScreenViewPanel() override;

  void ActiveSelf() override;
  void DeactiveSelf() override;
  // Message 27 (bounds changed) only; never handled.
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  void SetPict(qim::Picture* picture) override;
  bool CanZoomOut() const override;
  bool CanZoomIn() const override;
  bool CanActualSize() const override { return level_ != kActualSizeLevel; }
  void DoZoomOut() override;
  void DoZoomIn() override;
  void DoActualSize() override;
  void DoFitin() override;
  void UpdateCursorByAccKey() override;
  void NavigatorPanelShow() override;

  void ReCalcZoomLevel();
  // 0 fits; -1 and +1 step down and up a level.
  void DoZoom(int32_t step);
  void SetZoom(const qim::ZoomDiv& ratio);
  void UpdateNavigator();

  int32_t GetLevel() const { return level_; }
  qim::ImageControl* GetImgc() const { return imgc_; }
  CNavigatorPanel* GetNavigator() const { return navigator_.get(); }

  static int32_t ImgView_Change(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* user);

 private:
  // The "moved" cursor: hands over a zoomed picture, else the arrow.
  void CursorForMove(qim::ImageControl* control);

  qim::ImageControl* imgc_ = nullptr;
  qim::Ref<qim::Picture> picture_;
  int32_t level_ = 0;
  std::unique_ptr<CNavigatorPanel> navigator_;
};
