/*
 * Variants of the navigation dialog that add a save name, a JPEG quality slider, an image preview
 * or video options. Each one sets up its controls in NavDialogCreated and from then on keeps its
 * own fields in step with them through callbacks. Format changes pass down the save classes: the
 * name gets its new extension, the base records the selection, and then the quality group is shown
 * or hidden.
 */
#include <filesystem>

#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/map_handler.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "qim/button.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"

namespace {

constexpr uint32_t kTypeJpeg = 0x4A504547;  // 'JPEG'
constexpr uint32_t kTypeApsf = 0x41505346;  // 'APSF'

qim::Element* Named(const CQUVQimWindow& window, const char* name) {
  return window.GetElementByName(name, 1);
}

}  // namespace

// --- save dialog ---

void CNavSaveDialog::NavDialogCreated() {
  SetSaveName(defaultName_);
  // The name opens focused with all of it but its extension selected, so typing replaces it.
  if (auto* name = FindAs<qim::EditBox>("cedt_name")) {
    const std::u16string text = name->GetText();
    const size_t dot = text.find_last_of(u'.');
    // "pano.jpg" selects 0 to 4. A name without a dot, or with its only dot in front as in
    // ".profile", is selected whole.
    name->SetSelection(0, int32_t(dot == std::u16string::npos || dot == 0 ? text.size() : dot));
    qim::SetFocus(name);
  }
}

void CNavSaveDialog::SetFormatSelection(long index) {
  // Without a window only the selection changes, so a default name keeps its own extension until a
  // format is picked in the open dialog.
  if (GetWindow()) SetSaveName(NavRenameExtension(GetFormats(), GetSaveName(), index));
  CNavDialog::SetFormatSelection(index);
}

// --- save dialog with the JPEG quality ---

int32_t CNavSaveImage::ScrlQualityProc(qim::Element* element, int32_t code, void* data) {
  if ((code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack) && data) {
    SetQuality(qim::SliderPosition(data));
    // The label is looked up from the slider's parent. It shows GetQuality() rather than the raw
    // position, so it agrees with what SetQuality stored.
    if (auto* value = element->GetParent() ? element->GetParent()->Find("stva_quality", true) : nullptr) {
      value->SetTextA(std::to_string(GetQuality()));
      value->Invalidate();
    }
  }
  return 0;
}

void CNavSaveImage::NavDialogCreated() {
  CNavSaveDialog::NavDialogCreated();
  if (qim::Element* slider = Named(*this, "scrl_quality")) {
    int32_t minimum = 0, maximum = 0;
    Scr_GetRange(slider, &minimum, &maximum);
    // The page step depends on the slider's range, so the range has to be read first.
    Scr_SetStep(slider, 1, NavQualityPageStep(minimum, maximum));
    Scr_SetPos(slider, quality_);
    AddCallBack("scrl_quality", &map_handler::Trampoline<&CNavSaveImage::ScrlQualityProc>);
  }
  ShowQualityValue();
  ShowQualityGroup();
}

void CNavSaveImage::SetFormatSelection(long index) {
  // The base must store the new index first, because ShowQualityGroup reads it back through
  // GetFormatSelection.
  CNavSaveDialog::SetFormatSelection(index);
  if (GetWindow()) ShowQualityGroup();
}

void CNavSaveImage::ShowQualityGroup() {
  qim::Element* group = Named(*this, "usep_quality");
  if (!group) return;
  const long index = GetFormatSelection();
  const auto& formats = GetFormats();
  // An index outside the table hides the group, as a format of another type does.
  const bool jpeg = index >= 0 && size_t(index) < formats.size() &&
                    (formats[size_t(index)].type == kTypeJpeg || formats[size_t(index)].type == kTypeApsf);
  group->Show(jpeg);
}

void CNavSaveImage::ShowQualityValue() {
  if (qim::Element* value = Named(*this, "stva_quality")) value->SetTextA(std::to_string(quality_));
}

// --- open dialog with an image preview ---

void CNavOpenImage::NavDialogCreated() {
  if (auto* check = GetCatalog()->FindAs<qim::CheckBox>("chck_preview")) {
    check->Show(true);
    check->SetCheck(preview_);
    // The handler holds plain pointers to the dialog and the check box, so both must outlive it.
    check->On(qim::kEventClick, [this, check](void*) {
      SetPreview(check->GetCheck());
      return 0;
    });
  }
}

void CNavOpenImage::SetPreview(bool on) {
  preview_ = on;
  if (!on) {
    DisposePreview();
  } else if (!selected_.empty()) {
    // Replays the remembered choice, so the preview appears without another click on the file.
    OnSelectEntry(selected_);
  }
}

void CNavOpenImage::OnSelectEntry(const std::string& path) {
  // Remembered even while the preview is off, since SetPreview needs it when the preview is turned
  // on.
  selected_ = path;
  if (preview_) CNavDialog::OnSelectEntry(path);
}

// --- open dialog for videos ---

void CNavOpenVideo::NavDialogCreated() {
  if (qim::Element* group = Named(*this, "grop_video")) group->Show(true);
  auto* preview = GetCatalog()->FindAs<qim::CheckBox>("chck_video_preview");
  auto* autoplay = GetCatalog()->FindAs<qim::CheckBox>("chck_autoplay");
  if (preview) {
    preview->SetCheck(preview_);
    preview->On(qim::kEventClick, [this, preview](void*) {
      SetPreview(preview->GetCheck());
      return 0;
    });
  }
  if (autoplay) {
    autoplay->SetCheck(autoplay_);
    autoplay->On(qim::kEventClick, [this, autoplay](void*) {
      SetAutoplay(autoplay->GetCheck());
      return 0;
    });
  }
}

void CNavOpenVideo::SetPreview(bool on) {
  preview_ = on;
  // Autoplay can only be switched while the preview is on; autoplay_ itself keeps its value.
  if (qim::Element* autoplay = Named(*this, "chck_autoplay")) autoplay->Enable(on);
}
