#include "app/edit/editstep/text_dlg.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/editstep/frame_rules.h"
#include "app/shared/color_convert.h"
#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/layers/text_handles.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/colorpicker/color_picker.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/text/face.h"
#include "qim/window/application.h"
#include "text_record.h"

// 1 from the construction of a CTextDlg to its destruction, otherwise 0.
int32_t g_isShowTextDlg = 0;

namespace {

using map_handler::Trampoline;

// The index is the alignment value stored in the font: 0 centre, 1 left, 2 right, as KeepAnchor
// reads it.
constexpr const char* kAlignNames[3] = {"rado_aligncenter", "rado_alignleft", "rado_alignright"};
constexpr char16_t kDefaultFace[] = u"Arial";

// The record with a text handle of its own.
void CopyLayer(const _tagTextLayerInfo& from, _tagTextLayerInfo& to) {
  // The old handle must go before the assignment overwrites it, so the two records must not be the
  // same one.
  FreeQimTextHandle(&to.font);
  const std::u16string text = TextOfFont(from.font);
  to = from;
  // The assignment copied the source's handle. It is cleared before the new one is made, so that
  // the two records never share one.
  to.font.textHandle = nullptr;
  to.font.textLength = 0;
  GetQimTextHandleFromText(&to.font, text.c_str());
}

int32_t CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

CTextDlg::CTextDlg() {
  g_isShowTextDlg = 1;
  document_ = g_pMainFrame ? g_pMainFrame->GetPanoData() : nullptr;
  SetFaceName(current_.font, kDefaultFace);
  SetFaceName(saved_.font, kDefaultFace);
}

CTextDlg::~CTextDlg() {
  FreeQimTextHandle(&current_.font);
  FreeQimTextHandle(&saved_.font);
  g_isShowTextDlg = 0;
}

// Returns 0 when the dialog ends with OK and 1 otherwise, including when it cannot be created or
// the new layer cannot be added. The layer is built before RefreshUI, which fills the controls
// from current_.
int32_t CTextDlg::ShowDialog(qim::Window* parent) {
  if (!Create("TextDlg.aui", nullptr, parent)) return 1;
  if (newText_) {
    if (!BuildNewTextLayer()) {
      Close();
      return 1;
    }
  } else {
    BuildCurrTextLayer();
  }
  if (IsCopyright()) {
    if (qim::Element* group = GetElementByName("cata_cedt1", 1)) {
      group->Show(false);
      if (qim::Window* window = GetWindow()) {
        qim::Rect bounds = window->GetBounds();
        bounds.bottom -= group->GetSize().height;
        window->SetBounds(bounds);
      }
    }
  }
  RepositionWindow(kQimCentreOnScreen);
  RefreshUI(current_);
  if (!IsCopyright() && text_) {
    // The whole text is selected first, so that typed_ replaces the placeholder instead of being
    // added to it.
    text_->SetSelection(0, int32_t(text_->GetText().size()));
    qim::SetFocus(text_);
    if (!typed_.empty()) text_->Type(typed_);
  }
  return DoModal() == 0 ? 0 : 1;
}

void CTextDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("titlebar", kQimCallBackDrag);
  SetDefaultCallBackName("butn_close", kQimCallBackCancel);
  SetDefaultCallBackName("Button_cancel", kQimCallBackCancel);
  SetDefaultCallBackName("Button_OK", kQimCallBackOK);
  EnableResize(0);
  InitUI();
}

void CTextDlg::WillClose() {
  // OnOK and OnCancel end with 0 and 1, so -1 means the dialog was closed another way, which
  // counts as a cancel. This comes before UnInitUI, while the controls are still in use.
  if (GetEndCode() == -1) DoCancel();
  UnInitUI();
}

// UnInitUI removes these callbacks by the same names, so a control added here belongs in its list
// as well.
void CTextDlg::RegisterCallBacks() {
  CQUVQimDialog::RegisterCallBacks();
  AddCallBack("butn_color", &Trampoline<&CTextDlg::ButnColorProc>);
  AddCallBack("comb_fontx", &Trampoline<&CTextDlg::CombFontProc>);
  AddCallBack("hscrl_fontsize", &Trampoline<&CTextDlg::ScrlFontSizeProc>);
  AddCallBack("cedt_text", &Trampoline<&CTextDlg::CedtTextProc>);
  AddCallBack("chck_bold", &Trampoline<&CTextDlg::ChckBoldProc>);
  AddCallBack("chck_italic", &Trampoline<&CTextDlg::ChckItalicProc>);
  AddCallBack("radg", &Trampoline<&CTextDlg::RadgAlignProc>);
}

void CTextDlg::InitUI() {
  fonts_ = FindAs<qim::ComboBox>("comb_fontx");
  if (fonts_) {
    fonts_->Reset();
    for (const std::u16string& name : SortedFontNames(qim::text::ListFamilies())) fonts_->InsertItem(-1, name);
  }
  size_ = FindAs<qim::Slider>("hscrl_fontsize");
  if (size_) {
    // The range depends on width_ and height_, so both must be set before the controls are
    // initialised.
    const FontSizeRange range = FontSizeRangeFor(width_, height_);
    qim::ScrollInfo info;
    info.mask = qim::kScrollAll;
    size_->GetInfo(info);
    // The first call read all values to learn the page size; the narrower mask now writes back
    // just the two limits.
    info.mask = qim::kScrollMin | qim::kScrollMax;
    info.min = range.lowest;
    info.max = range.highest - range.lowest + info.page;
    size_->SetInfo(info);
  }
  bold_ = FindAs<qim::CheckBox>("chck_bold");
  italic_ = FindAs<qim::CheckBox>("chck_italic");
  text_ = FindAs<qim::EditBox>("cedt_text");
  if (text_) text_->SetLimit(255);
  align_ = FindAs<qim::RadioGroup>("radg");
  if (align_) align_->Select(kAlignNames[0]);
  ok_ = GetElementByName("Button_OK", 1);
}

void CTextDlg::UnInitUI() {
  for (const char* name :
       {"butn_color", "comb_fontx", "hscrl_fontsize", "cedt_text", "chck_bold", "chck_italic", "radg"})
    RemoveCallBack(name, -1);
  // Stops a pending edit from being applied after the dialog's controls are let go.
  if (text_) text_->KillTimer();
  if (fonts_) fonts_->Reset();
}

int32_t CTextDlg::ButnColorProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) OnColorProc();
  return 0;
}

int32_t CTextDlg::CombFontProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventComboChanged) OnFontProc();
  return 0;
}

int32_t CTextDlg::ScrlFontSizeProc(qim::Element*, int32_t code, void* data) {
  if ((code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack) && data)
    OnSizeProc(qim::SliderPosition(data));
  return 0;
}

// A change only starts the timer, and the text is applied when it fires, so a layer is not rebuilt
// for each keystroke. OnEditProc returns 1 on every path, which stops the timer after one run.
int32_t CTextDlg::CedtTextProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTextChanged)
    element->SetTimer(kTextTimer);
  else if (code == qim::kEventTimer && OnEditProc())
    element->KillTimer();
  return 0;
}

int32_t CTextDlg::ChckBoldProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) OnSelBoldProc();
  return 0;
}

int32_t CTextDlg::ChckItalicProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) OnSelItalicProc();
  return 0;
}

int32_t CTextDlg::RadgAlignProc(qim::Element*, int32_t code, void* data) {
  if (code == qim::kEventRadioChanged && data) OnAlignProc(qim::RadioName(data));
  return 0;
}

// --- the layer ---

void CTextDlg::InitNewTextParam(_tagTextLayerInfo& layer) const {
  // Freed first, because resetting the record below would lose the handle.
  FreeQimTextHandle(&layer.font);
  layer = _tagTextLayerInfo{};
  layer.font.fontSize = NewTitleFontSize(width_, height_);
  layer.font.colour = defaultColour_;
  layer.font.pictureHeight = height_;
  layer.font.pictureWidth = width_;
  SetFaceName(layer.font, ResString(kStrTitleFace));
  GetQimTextHandleFromText(&layer.font, ResString(kStrTitleText).c_str());
  const qim::Point origin = NewTitleOrigin(width_, height_);
  layer.x = origin.x;
  layer.y = origin.y;
}

// Fills both records separately, so each owns its handle, and gives them the same place.
// ClearPlaceFor runs before AddText, so the new text is not measured against itself.
int32_t CTextDlg::BuildNewTextLayer() {
  InitNewTextParam(current_);
  InitNewTextParam(saved_);
  // The title's place may be taken: the new text goes where it covers no other.
  const qim::Point clear = ClearPlaceFor(current_, document_);
  current_.x = saved_.x = clear.x;
  current_.y = saved_.y = clear.y;
  return document_ && document_->AddText(current_) ? 1 : 0;
}

// Without an active layer both records keep their defaults. Otherwise current_ takes the edits and
// saved_ stays as the state that DoCancel restores.
void CTextDlg::BuildCurrTextLayer() {
  const _tagTextLayerInfo* active = document_ ? document_->GetTextLayerInfo(document_->GetLastOpTextLayer()) : nullptr;
  if (!active) return;
  CopyLayer(*active, current_);
  CopyLayer(*active, saved_);
}

std::u16string CTextDlg::CurrentText() const {
  return TextOfFont(current_.font);
}

void CTextDlg::SetCurrentText(const std::u16string& text) {
  GetQimTextHandleFromText(&current_.font, text.c_str());
}

void CTextDlg::RefreshUI(const _tagTextLayerInfo& layer) {
  if (bold_) bold_->SetCheck(layer.font.bold & 0xFF);
  if (italic_) italic_->SetCheck(layer.font.italic != 0);
  if (size_) size_->SetScrollPos(int32_t(layer.font.fontSize));
  if (fonts_) {
    const std::u16string face(layer.font.faceName);
    // Face names are compared without regard to ASCII case; if none matches, found stays -1 and is
    // passed on as the selection.
    auto lower = [](std::u16string s) {
      for (char16_t& c : s) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
      return s;
    };
    int32_t found = -1;
    for (int32_t i = 0; i < fonts_->GetCount() && found < 0; ++i)
      if (lower(fonts_->GetItem(i)) == lower(face)) found = i;
    fonts_->SetSel(found);
  }
  if (text_) {
    std::u16string text = TextOfFont(layer.font);
    if (layer.copyright) {
      // Drops the two leading characters that OnEditProc puts back.
      text = text.size() >= 2 ? text.substr(2) : std::u16string();
      text_->SetText(text);
      const std::u16string prefix = FillInYear(ResString(kStrCopyrightPrefix), CurrentYear());
      const std::u16string suffix = ResString(kStrCopyrightSuffix);
      const size_t start = text.find(prefix);
      const size_t end = text.find(suffix, start == std::u16string::npos ? 0 : start + prefix.size());
      // Selects only what stands between prefix and suffix, ready to be typed over. With prefix "A
      // 2024 " and suffix " B", the text "A 2024 xyz B" gets 7 to 10 selected. The prefix holds
      // the current year, so a text with another year gets no selection here.
      if (!prefix.empty() && !suffix.empty() && start != std::u16string::npos && end != std::u16string::npos)
        text_->SetSelection(int32_t(start + prefix.size()), int32_t(end));
    } else {
      text_->SetText(text);
      text_->SetSelection(0, int32_t(text.size()));
    }
  }
  if (align_ && layer.font.alignment >= 0 && layer.font.alignment < 3)
    align_->Select(kAlignNames[layer.font.alignment]);
}

// The layer comes by value, so a shifted position does not reach the caller's record. With adjust
// set, KeepAnchor holds the aligned edge or centre in place as the width changes; DoCancel passes
// 0 to restore the exact saved position.
void CTextDlg::SetTextInfoToPanoData(_tagTextLayerInfo layer, int32_t adjust) {
  if (!document_) return;
  if (adjust) {
    const qim::Point at = KeepAnchor(layer, document_, width_, height_);
    layer.x = at.x;
    layer.y = at.y;
  }
  document_->ModifyText(&layer, document_->GetLastOpTextLayer());
}

// --- handlers ---

void CTextDlg::OnColorProc() {
  RGBColor start;
  RGB2RGBColor(current_.font.colour, &start);
  qim::RGBColor chosen;
  if (!qim::GetColor(u"Choose a color.", {start.red, start.green, start.blue}, chosen)) return;
  const uint32_t colour = RGBColor2RGB(RGBColor{chosen.red, chosen.green, chosen.blue});
  if (colour == current_.font.colour) return;
  current_.font.colour = colour;
  ApplyCurrent();
}

void CTextDlg::OnFontProc() {
  if (!fonts_ || fonts_->GetSel() < 0) return;
  std::u16string face = fonts_->GetItem(fonts_->GetSel());
  // Cut before the comparison, so a long name is compared in the same shortened form in which it
  // is set.
  face.resize(std::min<size_t>(face.size(), 31));
  if (face == current_.font.faceName) return;
  SetFaceName(current_.font, face);
  ApplyCurrent();
}

void CTextDlg::Warn225() {
  QMessageBox(GetWindow(), kMsgTextTooLarge, kMbIconWarning);
  if (qim::Window* window = GetWindow()) {
    window->Activate(true);
    Mac_SendMouseEventToWindow(window);
  }
}

// A size too large for the current number of characters is refused with a warning, and the slider
// goes back to the size still in use.
void CTextDlg::OnSizeProc(int32_t position) {
  if (position == current_.font.fontSize) return;
  if (IsGreatThanTextLayerMax(position, int32_t(CurrentText().size()))) {
    Warn225();
    if (size_) size_->SetScrollPos(int32_t(current_.font.fontSize));
    return;
  }
  current_.font.fontSize = position;
  ApplyCurrent();
}

bool CTextDlg::IsOkEnabled() const {
  return ok_ && ok_->IsEnabled();
}

// Takes the edit box's text into current_, or puts the old text back if the new one would be too
// large at this font size. The return value tells CedtTextProc to stop the timer.
int32_t CTextDlg::OnEditProc() {
  if (!text_) return 1;
  const std::u16string old = CurrentText();
  std::u16string typed = text_->GetText();
  if (IsCopyright()) typed = old.substr(0, std::min<size_t>(old.size(), 2)) + typed;
  if (IsGreatThanTextLayerMax(int32_t(current_.font.fontSize), int32_t(typed.size()))) {
    // Stopped before the warning, so the timer does not fire again while the message is open.
    text_->KillTimer();
    Warn225();
    qim::SetFocus(text_);
    text_->SetText(IsCopyright() && old.size() >= 2 ? old.substr(2) : old);
    text_->KillTimer();  // setting the text restarted it
    if (ok_) ok_->Enable(!old.empty());
    return 1;
  }
  if (ok_) ok_->Enable(!typed.empty());
  if (typed == old) return 1;
  if (typed.empty()) {
    textValid_ = 0;
    // The layer holds a single space while the box is empty, and textValid_ at 0 keeps Enter from
    // confirming it.
    SetCurrentText(u" ");
    ApplyCurrent();
  } else if (typed.find_first_not_of(u'\r') != std::u16string::npos) {
    textValid_ = 1;
    SetCurrentText(typed);
    ApplyCurrent();
  } else {
    // Text of nothing but line breaks counts as empty, though the length test above had enabled
    // OK.
    if (ok_) ok_->Enable(false);
    textValid_ = 0;
    SetCurrentText(u" ");
    if (old != u" ") ApplyCurrent();
  }
  return 1;
}

void CTextDlg::OnSelBoldProc() {
  const int32_t bold = bold_ && bold_->GetCheck() ? 1 : 0;
  // Only the low byte of bold is compared, as in RefreshUI.
  if (bold == (current_.font.bold & 0xFF)) return;
  current_.font.bold = bold;
  ApplyCurrent();
}

void CTextDlg::OnSelItalicProc() {
  const uint8_t italic = italic_ && italic_->GetCheck() ? 1 : 0;
  if (italic == current_.font.italic) return;
  current_.font.italic = italic;
  ApplyCurrent();
}

// A name outside kAlignNames, or the alignment already set, changes nothing.
void CTextDlg::OnAlignProc(const char* name) {
  for (int32_t i = 0; i < 3; ++i) {
    if (std::string_view(name) != kAlignNames[i]) continue;
    if (i == current_.font.alignment) return;
    current_.font.alignment = i;
    ApplyCurrent();
    return;
  }
}

// --- ending ---

void CTextDlg::SetCopyrightBoxText(const std::u16string& text) {
  if (!copyrightBox_) return;
  // The flag is 0 only while the text is set from code, and is 1 afterwards whatever it was
  // before.
  s_bbAllowTimer = 0;
  copyrightBox_->SetText(text);
  s_bbAllowTimer = 1;
}

void CTextDlg::OnOK() {
  // Enter also leads here through ProcessMessage, so the button's state has to be tested again.
  if (!IsOkEnabled()) return;
  const std::u16string text = CurrentText();
  if (text.empty()) {
    // An empty layer is removed from the document instead of being kept.
    if (document_) document_->DelText(document_->GetLastOpTextLayer());
  } else {
    if (IsCopyright()) SetCopyrightBoxText(text.size() >= 2 ? text.substr(2) : std::u16string());
    ApplyCurrent();
  }
  EndDialog(0);
}

void CTextDlg::DoCancel() {
  if (!document_) return;
  if (!newText_) {
    if (saved_.copyright) {
      const std::u16string text = TextOfFont(saved_.font);
      SetCopyrightBoxText(text.size() >= 2 ? text.substr(2) : std::u16string());
    }
    SetTextInfoToPanoData(saved_, 0);
    return;
  }
  const _tagTextLayerInfo* active = document_->GetTextLayerInfo(document_->GetLastOpTextLayer());
  if (active && !active->copyright) {
    // Stopped before the deletion, so a pending edit cannot be written to whichever layer becomes
    // active next.
    if (text_) text_->KillTimer();
    document_->DelText(document_->GetLastOpTextLayer());
  }
}

void CTextDlg::OnCancel() {
  DoCancel();
  // An end code of 1 keeps WillClose from cancelling a second time.
  EndDialog(1);
}

// Returns 1 for anything but a key press and 0 for key presses; handled is set only when the
// dialog has acted on the key.
int32_t CTextDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  if (message != qim::kMsgKeyDown) return 1;
  qim::Window* window = GetWindow();
  const bool popup = window && window->IsPopupOpen();
  switch (wparam) {
    case 0x1B:
      // With a popup open, Escape is left unhandled, so it does not cancel the whole dialog.
      if (popup) return 0;
      OnCancel();
      handled = 1;
      return 0;
    case 0x0D:
      // Enter does not confirm while a popup is open, the text is invalid or the edit box has the
      // focus.
      if (popup || !textValid_ || (text_ && qim::GetFocus() == text_)) return 0;
      OnOK();
      handled = 1;
      return 0;
    case 0x2F:
      if (lparam & qim::kModifierShift) {
        if (g_pMainFrame) g_pMainFrame->OnHelp(0);
        handled = 1;
      }
      return 0;
    default:
      return 0;
  }
}
