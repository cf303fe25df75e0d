// The zoom bar of the manual seam and fine-tune steps: the slider "Srcl_Thumb" (0 fits the
// picture, 1000 is actual size, 2000 the end), the zoom text "view2" ("%d%%") and the buttons
// "butn_zoomin" and "butn_zoomout" (repeating while held), "butn_zoom" (1:1) and
// "butn_fitin". Elements the layout lacks are left out. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "qim/imgc/image_control.h"
#include "qim/panel.h"
#include "qim/scroll_bar.h"

class CZoomBar {
 public:
  static constexpr int32_t kStep = 125;

  // Finds the elements below the root and gives the slider its range.
  void Init(qim::Panel* root);
  int32_t GetPos() const;
  void SetPos(int32_t position);
  bool HasSlider() const { return slider_ != nullptr; }
  bool CanZoomIn() const { return GetPos() < 2000; }
  bool CanZoomOut() const { return GetPos() > 0; }
  // Positions 1000 to 1009 count as 100 %.
  bool CanZoom1v1() const { return GetPos() / 10 != 100; }
  // The buttons by the position; all off without a picture control.
  void UpdateButtons(bool hasControl);
  void ShowZoom(qim::ZoomDiv zoom);
  // A zoom button's event: a press starts its repeat timer (40), a click a short one (3); each
  // tick steps by `step` while the button holds the mouse, and once more when it lets go.
  // `stepZoom` moves the slider by the step and shows it; `released` runs after the last step.
  void OnButton(qim::Element* button, int32_t code, int32_t step, const std::function<void(int32_t)>& stepZoom,
                const std::function<void()>& released);
  // The new position a slider event carries, or -1 for another event.
  static int32_t SliderPosition(int32_t code, const void* data);

  qim::Element* ZoomIn() const { return zoomIn_; }
  qim::Element* ZoomOut() const { return zoomOut_; }

 private:
  qim::Slider* slider_ = nullptr;
  qim::Element* text_ = nullptr;
  qim::Element* zoomIn_ = nullptr;
  qim::Element* zoomOut_ = nullptr;
  qim::Element* zoom1v1_ = nullptr;
  qim::Element* fitIn_ = nullptr;
};
