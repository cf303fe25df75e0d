/*
 * Drives a zoom slider with its buttons and percentage text. Slider, button, menu and wheel input
 * becomes a position or a step and goes to the callbacks given to Init. Scroll does the zooming
 * itself: it applies the zoom to the controls and brings the slider and the text into line.
 * Without a slider the position reads as 0.
 */
#include "app/shell/workflow/zoom_bar.h"

#include <algorithm>
#include <cstdio>

#include "app/shell/framework/platform_tools.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/slider_zoom.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/window/application.h"

using panel_support::EnableElement;
using panel_support::IsClick;

void CZoomBar::Init(qim::Panel* root, ScrollTo scrollTo, Step step) {
  scrollTo_ = std::move(scrollTo);
  step_ = std::move(step);
  if (!root) return;
  slider_ = root->FindAs<qim::Slider>("Srcl_Thumb");
  if (slider_) {
    qim::ScrollInfo info;
    info.mask = qim::kScrollAll;
    // Read first because the new maximum needs the slider's page size; the mask is then narrowed
    // so that only the limits are written back.
    slider_->GetInfo(info);
    info.mask = qim::kScrollMin | qim::kScrollMax;
    info.min = 0;
    info.max = kZoomSliderMax + info.page;
    slider_->SetInfo(info);
    slider_->Refresh();
  }
  text_ = root->Find("view2", true);
  zoomIn_ = root->Find("butn_zoomin", true);
  zoomOut_ = root->Find("butn_zoomout", true);
  zoom1v1_ = root->Find("butn_zoom", true);
  fitIn_ = root->Find("butn_fitin", true);
}

int32_t CZoomBar::GetPos() const {
  return slider_ ? slider_->GetScrollPos() : 0;
}

void CZoomBar::SetPos(int32_t position) {
  if (slider_) slider_->SetScrollPos(position);
}

bool CZoomBar::CanZoomIn() const {
  return GetPos() < kZoomSliderMax;
}

void CZoomBar::UpdateButtons(bool on) {
  EnableElement(zoomIn_, on && CanZoomIn());
  EnableElement(zoomOut_, on && CanZoomOut());
  EnableElement(fitIn_, on && CanZoomOut());
  EnableElement(zoom1v1_, on && CanZoom1v1());
}

void CZoomBar::ShowZoom(qim::ZoomDiv zoom) {
  if (!text_ || zoom.denominator == 0) return;
  char text[32] = {};
  // The product is taken in 64 bits so a large numerator cannot overflow. The division truncates:
  // 1999/1000 shows as 199%.
  std::snprintf(text, sizeof text, "%d%%", int32_t(int64_t(zoom.numerator) * 100 / zoom.denominator));
  text_->SetTextA(text);
}

qim::ZoomDiv CZoomBar::Scroll(int32_t position, qim::ZoomDiv fit, bool fits,
                              std::initializer_list<qim::ImageControl*> controls) {
  // Clamped here too, not only in ZoomForSliderPosition, because ShowSliderZoom and SetPos use the
  // position itself.
  position = std::clamp(position, 0, kZoomSliderMax);
  const qim::ZoomDiv zoom = ZoomForSliderPosition(position, fit, fits);
  for (qim::ImageControl* control : controls)
    if (control) ShowSliderZoom(*control, position, zoom, fits);
  SetPos(position);
  ShowZoom(zoom);
  return zoom;
}

// `step_` takes precedence and gets the bare step. `scrollTo_` gets a position that may lie
// outside the slider's range, such as -kStep when the bar stands at 0.
void CZoomBar::StepZoom(int32_t step) {
  if (step_)
    step_(step);
  else if (scrollTo_)
    scrollTo_(GetPos() + step);
}

// Gives a button its repeat while held. The press starts the longer or shorter first delay, and
// each timer event with the button holding the capture is a kHeld tick. A click only sets the
// timer again; the next timer event finds the capture gone, stops the timer and gives kReleased. A
// quick click therefore steps once, on that last tick, and not on the click itself.
CZoomBar::Tick CZoomBar::ButtonTick(qim::Element* button, int32_t code) {
  if (!button) return Tick::kNone;
  if (code == qim::kEventButtonPressed) {
    button->SetTimer(kFirstRepeatTicks);
  } else if (IsClick(code)) {
    button->SetTimer(kRepeatTicks);
  } else if (code == qim::kEventTimer) {
    if (qim::GetCapture() == button) {
      button->SetTimer(kRepeatTicks);
      return Tick::kHeld;
    }
    button->KillTimer();
    return Tick::kReleased;
  }
  return Tick::kNone;
}

int32_t CZoomBar::OnButton(qim::Element* button, int32_t code, int32_t step) {
  const Tick tick = ButtonTick(button, code);
  if (tick == Tick::kNone) return 0;
  StepZoom(step);
  if (tick == Tick::kReleased) Mac_SendMouseEventToWindow(qim::Application::Get().GetMainWindow());
  return 0;
}

int32_t CZoomBar::OnSlider(int32_t code, const void* data) {
  if (slider_ && data &&
      (code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack) && scrollTo_)
    scrollTo_(qim::SliderPosition(data));
  return 0;
}

int32_t CZoomBar::OnFitIn(int32_t code) {
  if (IsClick(code) && scrollTo_) scrollTo_(0);
  return 0;
}

int32_t CZoomBar::OnActualSize(int32_t code) {
  if (IsClick(code) && scrollTo_) scrollTo_(1000);
  return 0;
}

// Passes the command on as a click of the matching button rather than zooming here.
bool CZoomBar::OnMenuCommand(int32_t command) {
  if (command == CMD_ZOOMIN)
    OnZoomIn(zoomIn_, qim::kEventClick);
  else if (command == CMD_ZOOMOUT)
    OnZoomOut(zoomOut_, qim::kEventClick);
  else
    return false;
  return true;
}

// `handled` is set only for a save and for a zoom command that came from the menu; a state query
// is answered but leaves it alone. `save` must not be empty, since calling an empty std::function
// throws.
int32_t CZoomBar::OnStepCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled, bool hasPicture,
                                const std::function<int32_t()>& save) {
  if (command == CMD_QUERYSTATE) {
    AnswerMenuState(word, lparam,
                    {CMD_EXPORTFRAMES, CMD_OPENVIDEO, CMD_STARTOVER, CMD_OPENPANORAMA, CMD_SAVEAS, CMD_SAVEAS2,
                     CMD_PAGESETUP, CMD_PRINT, CMD_FULLSCREEN, CMD_PROPERTIES, CMD_UNLISTED},
                    hasPicture && CanZoomIn(), hasPicture && CanZoomOut());
    return 0;
  }
  if (command == CMD_SAVE) {
    handled = 1;
    return save();
  }
  if (word == CMD_SOURCE_MENU && OnMenuCommand(command)) handled = 1;
  return 0;
}

bool CZoomBar::OnWheel(intptr_t word, intptr_t lparam, bool canZoomIn, bool canZoomOut) {
  qim::Application& app = qim::Application::Get();
  if (qim::GetCapture() || lparam == 0 || app.ModalWindow()) return false;
  // Only the sign counts, so 120 and 240 both give one step, and 0 counts as zooming out.
  const int32_t step = word < 1 ? -kStep : kStep;
  // At a limit the wheel is still reported as taken, though nothing moves.
  if (step < 0 ? !canZoomOut : !canZoomIn) return true;
  StepZoom(step);
  Mac_SendMouseEventToWindow(app.GetMainWindow());
  return true;
}
