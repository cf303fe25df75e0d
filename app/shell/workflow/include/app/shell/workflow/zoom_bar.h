// The zoom bar of the steps that show a picture with a zoom slider (result view, edit, manual
// seam, fine-tune): the slider "Srcl_Thumb" (see slider_zoom.h), the zoom text "view2"
// ("%d%%") and the buttons "butn_zoomin" and "butn_zoomout" (repeating while held),
// "butn_zoom" (1:1) and "butn_fitin". Elements the layout lacks are left out.
//
// The host says how it shows a slider position (its picture zoomed through Scroll, then
// redrawn and its buttons brought up to date) and, where it differs from showing the position
// `step` away, how it steps; the bar's handlers turn the elements' events into those calls.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "app/shell/framework/map_handler.h"
#include "qim/imgc/image_control.h"
#include "qim/panel.h"
#include "qim/scroll_bar.h"

class CZoomBar {
 public:
  static constexpr int32_t kStep = 125;
  static constexpr int32_t kFirstRepeatTicks = 40, kRepeatTicks = 3;
  using ScrollTo = std::function<void(int32_t position)>;
  using Step = std::function<void(int32_t step)>;

  // Finds the elements below the root and gives the slider its range. Without `step` a step
  // shows the position `step` from the current one.
  void Init(qim::Panel* root, ScrollTo scrollTo, Step step = {});
  int32_t GetPos() const;
  void SetPos(int32_t position);
  bool CanZoomIn() const;
  bool CanZoomOut() const { return GetPos() > 0; }
  // Positions 1000 to 1009 count as 100 %.
  bool CanZoom1v1() const { return GetPos() / 10 != 100; }
  // The buttons by the position; all off when `on` is false.
  void UpdateButtons(bool on);
  void ShowZoom(qim::ZoomDiv zoom);
  // Moves the slider to `position` (clamped), shows each control at its zoom (ShowSliderZoom)
  // and the zoom in the text; the zoom.
  qim::ZoomDiv Scroll(int32_t position, qim::ZoomDiv fit, bool fits,
                      std::initializer_list<qim::ImageControl*> controls);
  // One step in or out (kStep).
  void StepZoom(int32_t step);

  // A zoom button's repeat (the full-screen dialog's buttons too): a press starts its timer
  // (kFirstRepeatTicks), a click a short one (kRepeatTicks); a tick keeps the timer going while
  // the button holds the mouse and stops it when the button has let go. Whether to step now.
  enum class Tick { kNone, kHeld, kReleased };
  static Tick ButtonTick(qim::Element* button, int32_t code);

  // The elements' events, for the host's handlers. A zoom button steps on each tick
  // (ButtonTick), after which the main window hears of the mouse again once it has let go.
  // The slider shows the position it carries, fit-in 0 and 1:1 1000. Each answers 0, as the
  // element handlers do.
  int32_t OnZoomIn(qim::Element* button, int32_t code) { return OnButton(button, code, kStep); }
  int32_t OnZoomOut(qim::Element* button, int32_t code) { return OnButton(button, code, -kStep); }
  int32_t OnSlider(int32_t code, const void* data);
  int32_t OnFitIn(int32_t code);
  int32_t OnActualSize(int32_t code);
  // The menu's Zoom In and Zoom Out: a click on that button. Whether `command` was one of them.
  bool OnMenuCommand(int32_t command);
  // The menu of a step that shows its picture under this bar (manual seam, fine-tune): the menu
  // state with the step's own items off (zoom only with a picture), Save through `save`, and
  // Zoom In and Out. The step's DoCommand answer.
  int32_t OnStepCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled, bool hasPicture,
                        const std::function<int32_t()>& save);
  // The mouse wheel (`word` its turn, `lparam` zero when it was over no window): one step out
  // for a turn below 1, else in, when the zoom can go that way, after which the main window
  // hears of the mouse again. Not while the mouse is held or a modal window is up; whether the
  // wheel was taken.
  bool OnWheel(intptr_t word, intptr_t lparam, bool canZoomIn, bool canZoomOut);

  qim::Element* ZoomIn() const { return zoomIn_; }

  // Binds the bar's elements in a step's callback map to the step's five zoom handler slots.
  template <class Step>
  static void AddCallBacks(Step& step) {
    step.AddCallBack("butn_zoomout", &map_handler::Trampoline<&Step::ButnZoomoutProc>);
    step.AddCallBack("Srcl_Thumb", &map_handler::Trampoline<&Step::SrclZoomProc>);
    step.AddCallBack("butn_zoomin", &map_handler::Trampoline<&Step::ButnZoominProc>);
    step.AddCallBack("butn_fitin", &map_handler::Trampoline<&Step::ButnFitinProc>);
    step.AddCallBack("butn_zoom", &map_handler::Trampoline<&Step::ButnZoomProc>);
  }

 private:
  int32_t OnButton(qim::Element* button, int32_t code, int32_t step);

  ScrollTo scrollTo_;
  Step step_;
  qim::Slider* slider_ = nullptr;
  qim::Element* text_ = nullptr;
  qim::Element* zoomIn_ = nullptr;
  qim::Element* zoomOut_ = nullptr;
  qim::Element* zoom1v1_ = nullptr;
  qim::Element* fitIn_ = nullptr;
};
