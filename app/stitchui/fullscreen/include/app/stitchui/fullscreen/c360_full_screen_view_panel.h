// The 360-degree full-screen viewer: renders the panorama as seen from the axis of a cylinder
// into the image control "imgc_imagcontrol360", one frame per timer tick. While the mouse is
// held, the distance from the press point sets the turning speed (like a joystick); the
// cursor shows the direction. Zoom runs from 1.0 in steps of 0.125 while below 3.0.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shell/pictures/dib.h"
#include "app/stitchui/fullscreen/full_screen_view.h"
#include "app/stitchui/fullscreen/panorama_viewer.h"
#include "qim/imgc/image_control.h"

class C360FullScreenViewPanel : public CFullScreenView {
 public:
  static constexpr double kZoomStep = 0.125, kMinZoom = 1.0, kMaxZoom = 3.0;

  // `layout` is the panel "cata_360" holding "imgc_imagcontrol360".
  C360FullScreenViewPanel(qim::Panel* root, qim::Panel* layout);
  ~C360FullScreenViewPanel() override;

  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  void SetPict(qim::Picture* picture) override;
  bool CanZoomOut() const override { return zoom_ - kZoomStep >= kMinZoom; }
  bool CanZoomIn() const override { return zoom_ + kZoomStep < kMaxZoom; }
  bool CanActualSize() const override { return false; }
  void DoZoomOut() override;
  void DoZoomIn() override;
  void DoActualSize() override {}
  void DoFitin() override {}
  void UpdateCursorByAccKey() override {}
  void NavigatorPanelShow() override {}

  // One frame: from the timer it moves by the speed first, and does nothing at rest.
  void FullScreen360Proc(int32_t fromTimer);
  // The arrow keys' step: a turn by 1/72 of the circle (5 degrees) sideways, or a tilt by a
  // 20th of the panorama's height.
  void TurnByKey(char arrow);

  double GetZoom() const { return zoom_; }
  int32_t GetXOffset() const { return xOffset_; }
  int32_t GetYOffset() const { return yOffset_; }
  int32_t GetSpeedX() const { return dx_; }
  int32_t GetSpeedY() const { return dy_; }
  int32_t IsAtLimit() const { return atLimit_; }
  bool HasSource() const { return source_ != nullptr; }
  qim::ImageControl* GetImgc() const { return imgc_; }
  qim::Picture* GetViewPict() const { return view_.get(); }

  // Cursor ids 1 to 10 to the viewer's cursor resources; others give the arrow.
  static void SetPanoViewCursor(int32_t id);
  static int32_t ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* user);
  static int32_t QimImageProc(qim::Element* element, int32_t code, void* data, void* user);

 private:
  void Rebuild();
  void FreeSource();

  qim::ImageControl* imgc_ = nullptr;
  DIBHandle source_ = nullptr;
  qim::Ref<qim::Picture> view_;
  std::vector<uint8_t> frame_;
  fullscreen::ViewerTables tables_;
  int32_t viewWidth_ = 0, viewHeight_ = 0, panoWidth_ = 0, panoHeight_ = 0;
  int32_t xOffset_ = 0, yOffset_ = 0;
  int32_t dx_ = 0, dy_ = 0;
  double zoom_ = 1.0;
  int32_t atLimit_ = 1;
};
