// The edit step's frame: border on and off, its colour preset, the title, the copyright line
// and the copyright box.
#include <algorithm>
#include <ctime>

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/editstep/frame_rules.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/layers/text_handles.h"
#include "app/shell/workflow/main_frame.h"
#include "overlay_picture.h"
#include "qlog/log.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "text_record.h"

namespace {

constexpr int32_t kCopyrightTimer = 5;
// Far beyond any picture on purpose: the std::min calls in AdjustCopyrightPos pull a new line back
// from here to the bottom right corner.
constexpr int32_t kCopyrightOrigin = 0x7FFFFFFF;

// At most 255 characters are copied into the zeroed buffer, so a terminating zero is always left
// before the sign is added in place.
std::u16string SignedText(const std::u16string& text) {
  char16_t buffer[256] = {};
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 255), buffer);
  AddCopyRightSign(buffer, 256);
  return buffer;
}

}  // namespace

// --- border ---

void CEditPanel::DoAddBorder(int32_t on) {
  // Grows or shrinks the canvas by the border's widths and moves the picture's layer and the texts
  // by the same amount, so they keep their place on the picture. The on argument must be 0 or 1,
  // because it is compared with the document's state, and a call that changes nothing returns at
  // once.
  CPanoramaData* document = GetDocument();
  qim::Picture* picture = imgc_ ? imgc_->GetPicture() : nullptr;
  if (!document || !picture || document->IsBorderEnabled() == on) return;
  if (picture->LayerCount() != 1) {
    // Merged border and text layers are always taken out again: a picture of more layers is a
    // fault of the program. The border stays as it was, switched off.
    qlog::Error("edit step: the picture holds %d layers, not 1; the border is not changed", int(picture->LayerCount()));
    if (on && borderCheck_) borderCheck_->SetCheck(false);
    if (swatch_) swatch_->Enable(document->IsBorderEnabled() != 0);
    return;
  }
  const int32_t width = picture->Width(), height = picture->Height();
  qim::Layer* layer = picture->GetLayer(1);
  int32_t dx = 0, dy = 0, newWidth = width, newHeight = height;
  if (on) {
    // For widths of 20 left, top and right and 60 at the bottom, a picture of 1000 x 800 gets a
    // canvas of 1040 x 860 and its content moves by 20, 20.
    const _QIMRECT b = BorderWidthsFor(width, height);
    dx = b.left, dy = b.top;
    newWidth = width + b.left + b.right;
    newHeight = height + b.top + b.bottom;
    document->EnableBorder(1);
    document->SetBorderWidth({b.left, b.top, b.right, b.bottom});
    document->SetBorderColor(s_szCustColor[std::clamp(m_nSelectIndex, 0, kBorderPresetCount - 1)]);
  } else {
    document->EnableBorder(0);
    // The widths come from the document and not from BorderWidthsFor, because the picture's size
    // now includes the border. With the numbers above, 1040 - 40 gives the 1000 back.
    const qim::Rect m = document->GetBorderWidth();
    dx = -m.left, dy = -m.top;
    newWidth = width - (m.left + m.right);
    newHeight = height - (m.top + m.bottom);
  }
  picture->ResizeCanvas(newWidth, newHeight);
  layer->SetRect(layer->GetRect().Offset(dx, dy));
  for (int32_t i = 0; i < document->GetTextCount(); ++i) {
    // The document's own record: moved here without a notification; one Notify follows.
    auto* text = const_cast<_tagTextLayerInfo*>(document->GetTextLayerInfo(i));
    const SIZE size = GetTextLayerSize(&text->font, 1.0);
    // The outer std::max wins, so a text wider than the canvas starts at 0. Otherwise it is pushed
    // back inside: x 900 moved by -20 is 880, and on a canvas of 1000 a text 300 wide ends up at
    // 700.
    text->x = std::max(0, std::min(std::max(0, text->x + dx), newWidth - size.cx));
    text->y = std::max(0, std::min(std::max(0, text->y + dy), newHeight - size.cy));
  }
  // The overlay needs its picture before Notify below makes it rebuild. Switching off needs none,
  // since a disabled border is only hidden.
  if (on) borderImgc_->SetPictOrg(picture);
  ShowResizedPicture(imgc_);
  imgc_->Fit(true);
  // The canvas has a new size, so the fitting ratio is worked out again before DoScroll(0) uses
  // it.
  ReCalcZoomLevel();
  DoScroll(0);
  UpdateBtnsState();
  ShowResizedPicture(navigator_->GetImgc());
  navigator_->Update();
  navigatorOverlays_->InvaliBorderText();
  imgc_->Refresh();
  // Comes after the canvas, texts and zoom have settled, so the observers draw from the final
  // state.
  document->Notify();
  textImgc_->OnImgcSizeChanged();
  UpdateMainNeedSave();
}

int32_t CEditPanel::ChkBorderProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick || !borderCheck_) return 0;
  DoAddBorder(borderCheck_->GetCheck() ? 1 : 0);
  const CPanoramaData* document = GetDocument();
  // Asks the document and not the tick, because DoAddBorder may have refused the change.
  if (swatch_) swatch_->Enable(document && document->IsBorderEnabled());
  FocusCopyRight();
  return 0;
}

void CEditPanel::SetBorderColor(int32_t index) {
  index = std::clamp(index, 0, kBorderPresetCount - 1);
  if (index != m_nSelectIndex) UpdateMainNeedSave();
  // Set before KeepTextsReadableOnBorder, which reads it. The choice is also kept while the border
  // is off, and DoAddBorder uses it when the border is switched on.
  m_nSelectIndex = index;
  if (swatch_) {
    SetPanelColor(swatch_, s_szCustColor[index]);
    CPanoramaData* document = GetDocument();
    if (borderCheck_ && borderCheck_->GetCheck() && document) {
      document->SetBorderColor(s_szCustColor[index]);
      KeepTextsReadableOnBorder();
      document->Notify();
      textImgc_->OnImgcSizeChanged();
      navigatorOverlays_->InvaliBorderText();
    }
  }
  CloseColorPopup();
  FocusCopyRight();
}

void CEditPanel::KeepTextsReadableOnBorder() {
  CPanoramaData* document = GetDocument();
  qim::Picture* picture = imgc_ ? imgc_->GetPicture() : nullptr;
  if (!document || !picture) return;
  // The picture's part of the canvas, from the border's widths: a cropped picture's layer
  // reaches past the canvas, under the border.
  const qim::Rect m = document->GetBorderWidth();
  const qim::QimRect inner{m.left, m.top, picture->Width() - m.right, picture->Height() - m.bottom};
  for (int32_t i = 0; i < document->GetTextCount(); ++i) {
    // The document's own record, changed without a notification: the caller notifies once.
    auto* text = const_cast<_tagTextLayerInfo*>(document->GetTextLayerInfo(i));
    const SIZE size = GetTextLayerSize(&text->font, 1.0);
    // A text counts as on the picture only when it lies wholly inside. With the inner part ending
    // at 1020, a text at 900 that is 150 wide reaches 1050 and gets a colour readable on the
    // border.
    const bool onPicture = text->x >= inner.left && text->y >= inner.top && text->x + size.cx <= inner.right &&
                           text->y + size.cy <= inner.bottom;
    if (!onPicture) text->font.colour = ReadableOnBorder(text->font.colour, m_nSelectIndex);
  }
}

void CEditPanel::CloseColorPopup() {
  // Ending the pop-up reaches this panel again through the swatch's closing events.
  std::unique_ptr<CBorderColorDlg> popup = std::move(colorDlg_);
  // colorDlg_ is already empty here, so the nested call finds nothing to end.
  if (popup) popup->EndPopup();
}

int32_t CEditPanel::CataColorProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventPopupClosed || code == qim::kEventPopupClosedHigh) {
    CloseColorPopup();
    FocusCopyRight();
    return 0;
  }
  if (code != qim::kEventMouseDown || !element) return 0;
  const qim::Rect box = element->GetWindowRect();
  const qim::Point centre{box.left + (box.right - box.left) / 2, box.top + (box.bottom - box.top) / 2};
  // An empty rectangle at the swatch's centre; only its left and top are adjusted below.
  SRect32 anchor{centre.x, centre.y, centre.x, centre.y};
  qim::Window* window = qim::Application::Get().GetMainWindow();
  // The layout is loaded here only to learn the palette's size; the dialog is made separately
  // further down.
  const qim::Ref<qim::Panel> palette =
      CQUVQimApp::s_QimApp ? CQUVQimApp::s_QimApp->CreateLayout("ColorPanel.aui") : nullptr;
  if (palette) {
    const qim::Size size = palette->GetSize();
    if (vertical_) anchor.left = centre.x - size.width;
    // The palette stays inside the window, whatever side of it the swatch is on.
    if (window) {
      const qim::Rect bounds = window->GetBounds();
      // In a window 1000 wide, a palette of 200 anchored at 950 moves to 800. The inner std::max
      // keeps the upper limit from dropping below 0 when the palette is wider than the window,
      // which std::clamp does not allow.
      anchor.left = std::clamp(anchor.left, 0, std::max(0, bounds.right - bounds.left - size.width));
      anchor.top = std::clamp(anchor.top, 0, std::max(0, bounds.bottom - bounds.top - size.height));
    }
  }
  CloseColorPopup();
  colorDlg_ = std::make_unique<CBorderColorDlg>(this, m_nSelectIndex);
  // A pop-up that did not open must not stay in colorDlg_, because FocusCopyRight and
  // ScrollAndShow do nothing while it is set.
  if (!colorDlg_->Popup(window, element, anchor)) colorDlg_.reset();
  return 0;
}

// --- title ---

void CEditPanel::DoAddTitle() {
  CPanoramaData* document = GetDocument();
  const qim::Picture* picture = imgc_ ? imgc_->GetPicture() : nullptr;
  if (!document || !picture) return;
  const int32_t width = picture->Width(), height = picture->Height();
  _tagTextLayerInfo layer;
  const qim::Point origin = NewTitleOrigin(width, height);
  layer.x = origin.x;
  layer.y = origin.y;
  layer.font.pictureHeight = height;
  layer.font.pictureWidth = width;
  layer.font.fontSize = NewTitleFontSize(width, height);
  layer.font.colour = GetFontColorByBorderID(m_nSelectIndex);
  SetFaceName(layer.font, ResString(kStrTitleFace));
  GetQimTextHandleFromText(&layer.font, ResString(kStrTitleText).c_str());
  document->AddText(layer);
  // The text handle was made for this local record and is freed here, after AddText is done with
  // it.
  FreeQimTextHandle(&layer.font);
}

// --- copyright line ---

int32_t CEditPanel::GetCopyrightLayer() const {
  const CPanoramaData* document = GetDocument();
  for (int32_t i = 0; document && i < document->GetTextCount(); ++i)
    if (document->GetTextLayerInfo(i)->copyright) return i;
  return -1;
}

bool CEditPanel::IsCopyrightActive() const {
  const CPanoramaData* document = GetDocument();
  return document && document->GetLastOpTextLayer() >= 0 && document->GetLastOpTextLayer() == GetCopyrightLayer();
}

void CEditPanel::AdjustCopyrightPos(_tagTextLayerInfo* layer, int32_t isNew) {
  if (!layer || !picture_) return;
  const int32_t width = picture_->Width(), height = picture_->Height();
  if (!isNew) {
    const qim::Point at = KeepAnchor(*layer, GetDocument(), width, height);
    layer->x = at.x;
    layer->y = at.y;
    return;
  }
  const SIZE size = GetTextLayerSize(&layer->font, 1.0);
  const CPanoramaData* document = GetDocument();
  if (borderCheck_ && borderCheck_->GetCheck() && document) {
    const qim::Rect m = document->GetBorderWidth();
    layer->x = std::min(layer->x, width - m.right - size.cx);
    // With a border the line starts at the top edge of the bottom band, so its height is not
    // subtracted: a height of 860 with a bottom width of 60 gives y 800.
    layer->y = std::min(layer->y, height - m.bottom);
  } else {
    layer->x = std::min(layer->x, width - size.cx);
    layer->y = std::min(layer->y, height - size.cy);
  }
  // Done last, so a line larger than the canvas starts at 0 and not at a negative place.
  layer->x = std::max(layer->x, 0);
  layer->y = std::max(layer->y, 0);
}

void CEditPanel::DoAddCopyRight(int32_t on) {
  CPanoramaData* document = GetDocument();
  if (!document) return;
  if (!on) {
    if (const int32_t i = GetCopyrightLayer(); i >= 0) document->DelText(i);
  } else {
    _tagTextLayerInfo layer;
    layer.font.alignment = 2;
    layer.copyright = 1;
    layer.x = layer.y = kCopyrightOrigin;
    const qim::Picture* picture = imgc_ ? imgc_->GetPicture() : nullptr;
    const int32_t width = picture ? picture->Width() : 480, height = picture ? picture->Height() : 480;
    layer.font.fontSize = CopyrightFontSize(width, height);
    layer.font.colour = GetFontColorByBorderID(m_nSelectIndex);
    layer.font.pictureHeight = height;
    layer.font.pictureWidth = width;
    SetFaceName(layer.font, u"Arial");
    const std::u16string typed = copyrightBox_ ? copyrightBox_->GetText() : std::u16string();
    GetQimTextHandleFromText(&layer.font, SignedText(typed).c_str());
    // Has to follow the font and text above, because the position depends on the measured size of
    // the line.
    AdjustCopyrightPos(&layer, 1);
    document->AddText(layer);
    FreeQimTextHandle(&layer.font);
    if (copyrightBox_) {
      qim::SetFocus(copyrightBox_);
      HighlightCopyRight();
    }
  }
  UpdateBtnsState();
  FocusCopyRight();
  UpdateMainNeedSave();
}

int32_t CEditPanel::ChkCopyRightProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick && copyrightCheck_) DoAddCopyRight(copyrightCheck_->GetCheck() ? 1 : 0);
  return 0;
}

void CEditPanel::ResetCopyrightText() {
  // The three parts are read from the resources once per panel and kept, since HighlightCopyRight
  // searches the box for the same prefix and suffix.
  if (copyFirstUse_) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    copyPrefix_ = FillInYear(ResString(kStrCopyrightPrefix), local.tm_year + 1900);
    copyMiddle_ = ResString(kStrCopyrightMiddle);
    copySuffix_ = ResString(kStrCopyrightSuffix);
    copyFirstUse_ = false;
  }
  if (!copyrightBox_) return;
  // Text set by the program must not start the timer that EditCopyRightProc takes as the user's
  // typing.
  s_bbAllowTimer = 0;
  copyrightBox_->SetText(copyPrefix_ + copyMiddle_ + copySuffix_);
  s_bbAllowTimer = 1;
}

// Selects what stands between prefix and suffix, so typing replaces only that part. A prefix of 10
// characters at the start and a middle of 9 select 10 to 19. If the user has changed the prefix or
// suffix, nothing is selected.
void CEditPanel::HighlightCopyRight() {
  if (!copyrightBox_) return;
  const std::u16string text = copyrightBox_->GetText().substr(0, 255);
  const size_t prefix = text.find(copyPrefix_);
  if (prefix == std::u16string::npos) return;
  const size_t start = prefix + copyPrefix_.size();
  const size_t suffix = text.find(copySuffix_, start);
  if (suffix == std::u16string::npos) return;
  copyrightBox_->SetSelection(int32_t(start), int32_t(suffix));
}

void CEditPanel::FocusCopyRight() {
  if (colorDlg_ || !copyrightBox_) return;
  if (IsCopyrightActive()) {
    copyrightBox_->Enable(true);
    qim::SetFocus(copyrightBox_);
    HighlightCopyRight();
  } else {
    if (qim::GetFocus()) qim::SetFocus(nullptr);
    copyrightBox_->Enable(false);
  }
}

// A key press only sets the timer; the line on the picture is changed when the timer event comes.
// ProcessMessage sends that event itself when typed text has to be applied at once.
int32_t CEditPanel::EditCopyRightProc(qim::Element* element, int32_t code, void*) {
  if (!element) return 0;
  if (code == qim::kEventTextChanged) {
    if (s_bbAllowTimer) element->SetTimer(kCopyrightTimer);
    return 0;
  }
  if (code != qim::kEventTimer) return 0;
  element->KillTimer();
  CPanoramaData* document = GetDocument();
  const int32_t active = document ? document->GetLastOpTextLayer() : -1;
  const _tagTextLayerInfo* layer = document ? document->GetTextLayerInfo(active) : nullptr;
  if (layer && layer->copyright && copyrightBox_) {
    const std::u16string text = SignedText(copyrightBox_->GetText());
    if (IsGreatThanTextLayerMax(int32_t(layer->font.fontSize), int32_t(text.size()))) {
      QMessageBox(kMsgTextTooLarge, kMbIconWarning);
      const std::u16string old = TextOfFont(layer->font);
      s_bbAllowTimer = 0;
      // The stored text begins with two characters that the box does not show, so they are cut
      // off; a shorter text empties the box.
      copyrightBox_->SetText(old.size() >= 2 ? old.substr(2) : std::u16string());
      s_bbAllowTimer = 1;
      FocusCopyRight();
      return 0;
    }
    _tagTextLayerInfo copy = *layer;
    // The copied record still points at the document's handle. It is cleared so that the new text
    // gets a handle of its own, and the free below does not touch the document's.
    copy.font.textHandle = nullptr;
    copy.font.textLength = 0;
    GetQimTextHandleFromText(&copy.font, text.c_str());
    AdjustCopyrightPos(&copy, 0);
    document->ModifyText(&copy, active);
    FreeQimTextHandle(&copy.font);
    UpdateMainNeedSave();
  }
  if (copyrightBox_) qim::SetFocus(copyrightBox_);
  return 0;
}
