/*
 * Finds a zoom bar's slider, text and buttons in a panel, enables the buttons by which zoom
 * changes are possible and turns button events into zoom steps for the caller's callbacks. Init
 * comes first; an element it does not find is skipped afterwards.
 */
#include "app/stitchui/finetune/zoom_bar.h"

#include <cstdio>

#include "app/stitchui/finetune/fine_tune_math.h"
#include "qim/events.h"
#include "qim/global_values.h"

namespace {

// The long first wait keeps a short press from repeating; the short one paces a held button.
constexpr int32_t kFirstRepeat = 40, kRepeat = 3;

void EnableElement(qim::Element* element, bool on) {
  if (element) element->Enable(on);
}

}  // namespace

void CZoomBar::Init(qim::Panel* root) {
  if (!root) return;
  slider_ = root->FindAs<qim::Slider>("Srcl_Thumb");
  if (slider_) {
    qim::ScrollInfo info;
    info.mask = qim::kScrollAll;
    // Read first, because the upper end of the range below adds the slider's page size.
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

int32_t CZoomBar::GetPos() const { return slider_ ? slider_->GetScrollPos() : 0; }

void CZoomBar::SetPos(int32_t position) {
  if (slider_) slider_->SetScrollPos(position);
}

void CZoomBar::UpdateButtons(bool hasControl) {
  EnableElement(zoomIn_, hasControl && CanZoomIn());
  EnableElement(zoomOut_, hasControl && CanZoomOut());
  EnableElement(fitIn_, hasControl && CanZoomOut());
  EnableElement(zoom1v1_, hasControl && CanZoom1v1());
}

void CZoomBar::ShowZoom(qim::ZoomDiv zoom) {
  if (!text_ || zoom.denominator == 0) return;
  char text[32] = {};
  // Widened before multiplying so that a large numerator cannot overflow; the division cuts off,
  // so 2/3 shows 66%.
  std::snprintf(text, sizeof text, "%d%%", int32_t(int64_t(zoom.numerator) * 100 / zoom.denominator));
  text_->SetTextA(text);
}

// Press and click only start the timer; its event makes the step. Once the button no longer holds
// the capture, that event stops the timer, steps one last time and calls released.
void CZoomBar::OnButton(qim::Element* button, int32_t code, int32_t step, const std::function<void(int32_t)>& stepZoom,
                        const std::function<void()>& released) {
  if (!button) return;
  if (code == qim::kEventButtonPressed) {
    button->SetTimer(kFirstRepeat);
  } else if (code == qim::kEventClick || code == qim::kEventKeyActivate) {
    button->SetTimer(kRepeat);
  } else if (code == qim::kEventTimer) {
    const bool held = qim::GetCapture() == button;
    if (held) button->SetTimer(kRepeat);
    else button->KillTimer();
    if (stepZoom) stepZoom(step);
    if (!held && released) released();
  }
}

int32_t CZoomBar::SliderPosition(int32_t code, const void* data) {
  if (!data || (code != qim::kEventScrollStep && code != qim::kEventScrollSet && code != qim::kEventScrollTrack))
    return -1;
  return *static_cast<const int32_t*>(data);
}
