// The result view's brightness mode: brightness and contrast previewed through the image
// control's brightness tool and applied to the picture on Apply.
#include <utility>

#include "app/shell/framework/layout_utils.h"
#include "qim/events.h"
#include "view_panel_support.h"

using result_view::AsUserData;
using result_view::BusyCursor;
using result_view::IsClick;
using result_view::IsPopupClosed;
using result_view::IsScrollEvent;
using result_view::Trampoline;

namespace {

constexpr int32_t kSliderLowest = -64, kSliderSpan = 127;

constexpr auto OnScrlContrastClicked = &Trampoline<&CViewPanoramaPanel::SrclContrastProc>;
constexpr auto OnScrlBrightenClicked = &Trampoline<&CViewPanoramaPanel::SrclBrightenProc>;

int32_t OnBrightenApplyClicked(qim::Element*, int32_t code, void*, void* user) {
  auto* panel = map_handler::OwnerOf<CViewPanoramaPanel>(user);
  if (panel && IsClick(code)) panel->EndBrighten(1);
  return 0;
}

int32_t OnBrightenCancelClicked(qim::Element*, int32_t code, void*, void* user) {
  auto* panel = map_handler::OwnerOf<CViewPanoramaPanel>(user);
  if (panel && IsClick(code)) panel->EndBrighten(0);
  return 0;
}

void StartSlider(qim::Panel* popup, const char* name) {
  auto* slider = popup->FindAs<qim::Slider>(name);
  if (!slider) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollAll;
  slider->GetInfo(info);
  info.mask = qim::kScrollMin | qim::kScrollMax | qim::kScrollPos;
  info.min = kSliderLowest;
  info.max = kSliderSpan + info.page;
  info.pos = 0;
  slider->SetInfo(info);
  slider->SetScrollPos(0);
}

}  // namespace

// A checking click starts the mode before the event is passed on, because PopupBrightenUIProc
// opens the pop-up only while the mode runs. An unchecking click ends the mode without applying,
// so the same call then opens nothing.
int32_t CViewPanoramaPanel::ChckBrightenProc(qim::Element* element, int32_t code, void* data) {
  if (IsClick(code)) {
    if (brightenCheck_ && brightenCheck_->GetCheck()) {
      PrepareForMode();
      BeginBrighten();
    } else {
      EndBrighten(0);
    }
  }
  return PopupBrightenUIProc(element, code, data);
}

// Closing the pop-up by any other way than Apply counts as Cancel. After Apply the mode flag is
// already 0, so a close event arriving then changes nothing.
int32_t CViewPanoramaPanel::PopupBrightenUIProc(qim::Element* element, int32_t code, void*) {
  if (IsPopupClosed(code)) {
    EndBrighten(0);
    return 0;
  }
  if (!IsClick(code) || !brightenMode_ || brightenPopup_) return 0;
  brightenPopup_ = OpenModePopup(element, "brightness.aui");
  if (!brightenPopup_) return 0;
  void* user = AsUserData(this);
  brightenPopup_->BindCallback("Srcl_Thumb11", OnScrlContrastClicked, user);
  brightenPopup_->BindCallback("Srcl_Thumb1", OnScrlBrightenClicked, user);
  brightenPopup_->BindCallback("butn_text", OnBrightenApplyClicked, user);
  brightenPopup_->BindCallback("butn_text1", OnBrightenCancelClicked, user);
  // Zeroed before the sliders are set up, so a scroll event for position 0 would match the stored
  // value and start no preview.
  brightness_ = contrast_ = 0;
  StartSlider(brightenPopup_, "Srcl_Thumb1");
  StartSlider(brightenPopup_, "Srcl_Thumb11");
  return 0;
}

void CViewPanoramaPanel::BeginBrighten() {
  if (brightenMode_ || !picture_) return;
  brightenMode_ = 1;
  brightness_ = contrast_ = 0;
  if (brightenCheck_) brightenCheck_->SetCheck(true);
  UpdateBtnsState();
}

int32_t CViewPanoramaPanel::SrclBrightenProc(qim::Element*, int32_t code, void* data) {
  if (IsScrollEvent(code) && data) PreviewAdjustment(brightness_, qim::SliderPosition(data));
  return 0;
}

int32_t CViewPanoramaPanel::SrclContrastProc(qim::Element*, int32_t code, void* data) {
  if (IsScrollEvent(code) && data) PreviewAdjustment(contrast_, qim::SliderPosition(data));
  return 0;
}

// `value` is a reference to brightness_ or contrast_, and the other one keeps its setting, so the
// preview carries both: with brightness at 20, moving contrast to -5 sends {20, -5, 0}. A repeated
// position is dropped to avoid a needless redraw.
void CViewPanoramaPanel::PreviewAdjustment(int32_t& value, int32_t position) {
  if (!brightenMode_ || position == value) return;
  value = position;
  DoBrightnessContrast(1);
  Refresh();
}

// A preview is sent even when both values are 0, so moving the sliders back replaces the earlier
// preview. Applying with both at 0 is skipped, as there is nothing to change.
void CViewPanoramaPanel::DoBrightnessContrast(int32_t preview) {
  if (!imgc_) return;
  const qim::BrightnessToolRecord record{int16_t(brightness_), int16_t(contrast_), 0};
  if (preview)
    imgc_->PreviewTool(qim::kToolBrightness, &record);
  else if (brightness_ != 0 || contrast_ != 0)
    imgc_->ApplyTool(qim::kToolBrightness, &record);
}

void CViewPanoramaPanel::EndBrighten(int32_t apply) {
  if (!brightenMode_) return;
  // Cleared before the pop-up is hidden, so a close event raised by hiding it returns at the check
  // above instead of ending the mode twice.
  brightenMode_ = 0;
  if (brightenPopup_) brightenPopup_->Show(false);
  brightenPopup_ = nullptr;
  // The member is emptied before the release, so code reached from the release no longer finds the
  // old surface.
  qim::PopupSurface* surface = std::exchange(popupSurface_, nullptr);
  ReleasePopupSurface(surface);
  // The tool is reset on both paths; Apply then makes the change from the stored values, not from
  // the preview.
  if (imgc_) imgc_->ResetTool();
  if (apply) {
    BusyCursor(true);
    DoBrightnessContrast(0);
    BusyCursor(false);
    // Apply with both sliders at 0 leaves the result's edited state as it was.
    if (brightness_ != 0 || contrast_ != 0) {
      MarkEdited();
      restoreFlag_ = 1;
    }
  }
  if (brightenCheck_) brightenCheck_->SetCheck(false);
  Refresh();
  UpdateBtnsState();
  ModeEnded();
}
