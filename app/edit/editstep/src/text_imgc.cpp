/*
 * Shows the document's texts as the layers of an overlay picture and lets the mouse pick and drag
 * them. The link between the two is shown_: layer position p, counted from 1, holds text shown_[p
 * - 1], in ascending text order, so layers and list have to change together. Notifications and
 * view changes rebuild layers, then fit the active text's frame to its layer. The active text is
 * the document's last-op text. SetImgc comes first, because it registers the callback through
 * which the timer's delayed rebuild arrives.
 */
#include "app/edit/editstep/text_imgc.h"

#include <algorithm>

#include "app/shell/framework/string_res.h"
#include "app/shell/layers/layer_builders.h"
#include "app/shell/layers/text_handles.h"
#include "overlay_picture.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"
#include "qim/window/application.h"

namespace {

// Same resource id as kStrTitleText in text_record.h; the two have to stay equal.
constexpr int32_t kPlaceholderTitle = 213;
constexpr int32_t kTextCursor = 132;

// The mouse handlers get their point as a pointer packed into a long; zero gives a default point.
_QIMPOINT PointOf(long point) {
  return point ? *reinterpret_cast<const _QIMPOINT*>(point) : _QIMPOINT{};
}

// Compares the text with the placeholder resource, ignoring case for A to Z only. Without a
// handle, or when its text can't be read, the answer is false, so the text is shown.
bool IsPlaceholder(const _TEXTFONT& font) {
  if (!font.textHandle) return false;
  char16_t text[1024] = {};
  if (!GetTextFromQimTextHandle(font.textHandle, text, 1024)) return false;
  char16_t placeholder[256] = {};
  ResLoadString(kPlaceholderTitle, placeholder, 256);
  std::u16string a(text), b(placeholder);
  // The resource buffer holds at most 255 characters and a terminator, so the text is cut to the
  // same length before the sizes are compared.
  a.resize(std::min<size_t>(a.size(), 255));
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

CTextImgc::~CTextImgc() {
  EndCrop();
  // The control holds a raw pointer to this object as its callback data, so it must be cleared
  // before the object goes.
  if (qim::ImageControl* control = GetImgc()) control->SetCallback(nullptr, nullptr);
}

qim::Picture* CTextImgc::OverlayPicture() const {
  qim::ImageControl* control = const_cast<CTextImgc*>(this)->GetImgc();
  return control ? control->GetPicture() : nullptr;
}

// Returns the layer position from 1, or 0 when the text has no layer. With shown_ = {0, 2}, text 2
// is at position 2 and text 1 gives 0.
int32_t CTextImgc::PositionOfText(int32_t text) const {
  const auto found = std::find(shown_.begin(), shown_.end(), text);
  return found == shown_.end() ? 0 : int32_t(found - shown_.begin()) + 1;
}

// Inverse of PositionOfText; a position out of range, such as the 0 of a missed HitTest, gives -1.
int32_t CTextImgc::TextAtPosition(int32_t position) const {
  return position >= 1 && position <= int32_t(shown_.size()) ? shown_[size_t(position - 1)] : -1;
}

// --- set-up ---

void CTextImgc::SetImgc(qim::ImageControl* control) {
  if (qim::ImageControl* old = GetImgc()) old->SetCallback(nullptr, nullptr);
  // The positions belonged to the old control's picture.
  shown_.clear();
  CBaseImgc::SetImgc(control);
  if (control) control->SetCallback(&CTextImgc::QimImageProc, this);
}

int32_t CTextImgc::SetOrg(_QIMPOINT origin) {
  if (!CBaseImgc::SetOrg(origin)) return 0;
  ReBuildAll(0, 1);
  BeginCrop();
  Refresh();
  return 1;
}

int32_t CTextImgc::SetZoom(int32_t numerator, int32_t denominator) {
  if (!CBaseImgc::SetZoom(numerator, denominator)) return 0;
  // Layers are rendered at the zoom and placed in view coordinates, so a new zoom or origin makes
  // them stale. The frame is fitted afterwards because it reads the rebuilt layer's rectangle.
  ReBuildAll(0, 1);
  BeginCrop();
  Refresh();
  return 1;
}

void CTextImgc::OnImgcSizeChanged() {
  ReBuildAll(0, 1);
  BeginCrop();
  Refresh();
}

void CTextImgc::Refresh() {
  if (qim::ImageControl* control = GetImgc()) control->Refresh();
}

// --- layers ---

qim::Layer* CTextImgc::CreateLayer(int32_t text, int32_t keep) {
  const CPanoramaData* document = Document();
  const _tagTextLayerInfo* info = document ? document->GetTextLayerInfo(text) : nullptr;
  if (!info) return nullptr;
  _QIMPOINT at{info->x, info->y};
  PtPict2View(&at, 1);
  if (!keep && IsPlaceholder(info->font)) return nullptr;
  qim::Layer* layer = CreateTextLayer(&info->font, double(GetZoomNumerator()) / GetZoomDenominator());
  if (!layer) return nullptr;
  layer->SetRect(layer->GetRect().Offset(at.x, at.y));
  return layer;
}

int32_t CTextImgc::ResetPictSize() {
  qim::ImageControl* control = GetImgc();
  qim::ImageControl* main = GetImgcOrg();
  qim::Picture* overlay = OverlayPicture();
  qim::Picture* picture = main ? main->GetPicture() : nullptr;
  if (!overlay || !picture) return 0;
  _QIMPOINT corner{picture->Width(), picture->Height()};
  PtPict2View(&corner, 1);
  const qim::Size size = control->GetSize();
  // The canvas ends at the control's edge or at the picture's lower right corner in the view,
  // whichever comes first. A control 800 wide over a picture ending at 600 gives 600.
  const int32_t width = std::min(size.width, corner.x), height = std::min(size.height, corner.y);
  if (width <= 0 || height <= 0 || (width == overlay->Width() && height == overlay->Height())) return 0;
  overlay->ResizeCanvas(width, height);
  ShowResizedPicture(control);
  return 1;
}

void CTextImgc::NewLayer(int32_t text, int32_t keep) {
  qim::ImageControl* control = GetImgc();
  if (!control) return;
  if (!control->GetPicture()) {
    qim::Picture* picture = qim::Picture::Create(kDefaultPictureWidth, kDefaultPictureHeight);
    if (!picture) return;
    // The control takes a reference of its own; Clear releases the one made here.
    control->SetPicture(picture);
    shown_.clear();
  }
  ResetPictSize();
  // Texts after this one move up by one index: the new text was inserted before them.
  for (int32_t& shown : shown_)
    if (shown >= text) ++shown;
  if (qim::Layer* layer = CreateLayer(text, keep)) {
    const int32_t position =
        int32_t(std::count_if(shown_.begin(), shown_.end(), [text](int32_t shown) { return shown < text; })) + 1;
    if (control->GetPicture()->InsertLayer(position, layer))
      shown_.insert(shown_.begin() + (position - 1), text);
    else
      layer->Release();
  }
  Refresh();
}

void CTextImgc::DeleteLayer(int32_t text) {
  if (qim::Picture* overlay = OverlayPicture()) {
    if (const int32_t position = PositionOfText(text)) {
      if (qim::Layer* layer = overlay->RemoveLayer(position, nullptr)) layer->Release();
      shown_.erase(shown_.begin() + (position - 1));
    }
  }
  // Later texts move down by one even when the deleted one had no layer: {0, 2} without text 1
  // becomes {0, 1}.
  for (int32_t& shown : shown_)
    if (shown > text) --shown;
}

void CTextImgc::ReBuildLayer(int32_t text) {
  qim::Picture* overlay = OverlayPicture();
  const int32_t position = PositionOfText(text);
  if (!overlay || !position || !overlay->GetLayer(position)) return;
  // The new layer is made before the old one is removed, so a failure here leaves the old one
  // showing. Keep is 1 because a placeholder already shown must stay.
  qim::Layer* layer = CreateLayer(text, 1);
  if (!layer) return;
  if (qim::Layer* old = overlay->RemoveLayer(position, nullptr)) old->Release();
  if (!overlay->InsertLayer(position, layer)) {
    layer->Release();
    // The old layer is gone by now, so its entry goes too, or later positions would be off by one.
    shown_.erase(shown_.begin() + (position - 1));
  }
}

// With full zero only the texts already shown are rendered again and keep is not used; otherwise
// the overlay is built anew and keep decides whether placeholders appear.
void CTextImgc::ReBuildAll(int32_t full, int32_t keep) {
  if (!full) {
    if (OverlayPicture()) {
      // A copy, since ReBuildLayer can erase from shown_ during the loop.
      const std::vector<int32_t> shown = shown_;
      for (int32_t text : shown) ReBuildLayer(text);
    }
    ResetPictSize();
    return;
  }
  Clear();
  shown_.clear();
  if (const CPanoramaData* document = Document()) {
    for (int32_t i = 0; i < document->GetTextCount(); ++i) NewLayer(i, keep);
  }
  Refresh();
}

// --- document notifications ---

void CTextImgc::OnTextAdd() {
  const CPanoramaData* document = Document();
  if (!document) return;
  // A new text always shows, placeholder or not.
  NewLayer(document->GetLastOpTextLayer(), 1);
  BeginCrop();
  Refresh();
}

void CTextImgc::OnTextDel() {
  if (const CPanoramaData* document = Document()) DeleteLayer(document->GetLastOpTextLayer());
  Refresh();
}

void CTextImgc::OnTextMod() {
  const CPanoramaData* document = Document();
  if (!document) return;
  ReBuildLayer(document->GetLastOpTextLayer());
  BeginCrop();
  Refresh();
}

void CTextImgc::OnTextOrgMod() {
  if (qim::ImageControl* control = GetImgc()) {
    // Each move restarts the timer, so a quick run of moves ends in one rebuild, done in
    // QimImageProc.
    control->KillTimer();
    control->SetTimer(1);
  }
}

void CTextImgc::OnTextActiveMod() {
  const CPanoramaData* document = Document();
  if (document && document->GetLastOpTextLayer() >= 0)
    BeginCrop();
  else
    EndCrop();
}

int32_t CTextImgc::QimImageProc(qim::Element* element, int32_t code, void*, void* user) {
  auto* overlay = static_cast<CTextImgc*>(user);
  if (!overlay || code != qim::kEventTimer) return 0;
  // Makes the timer fire once per start.
  if (element) element->KillTimer();
  if (const CPanoramaData* document = overlay->Document()) overlay->ReBuildLayer(document->GetLastOpTextLayer());
  overlay->BeginCrop();
  overlay->Refresh();
  return 0;
}

// --- mouse ---

int32_t CTextImgc::HitTest(_QIMPOINT point) {
  const qim::Picture* overlay = OverlayPicture();
  if (!overlay || point.x < 0 || point.y < 0 || point.x >= overlay->Width() || point.y >= overlay->Height()) return 0;
  // Goes from the highest position down, so the later text wins where two overlap. The result is a
  // layer position, not a text index.
  for (int32_t i = overlay->LayerCount(); i >= 1; --i) {
    const qim::Layer* layer = overlay->GetLayer(i);
    if (!layer) continue;
    // The outer pixel on each side doesn't count: a layer from 10 to 50 is hit from 11 to 48.
    const qim::QimRect& r = layer->GetRect();
    if (point.x >= r.left + 1 && point.x < r.right - 1 && point.y >= r.top + 1 && point.y < r.bottom - 1) return i;
  }
  return 0;
}

int32_t CTextImgc::IsCaptured() const {
  // The flag alone is not enough: once another control takes the capture, the drag is over.
  return captured_ && qim::GetCapture() == const_cast<CTextImgc*>(this)->GetImgcOrg();
}

int32_t CTextImgc::OnLButtonDown(unsigned int, long point) {
  CPanoramaData* document = Document();
  if (!document) return 0;
  downPoint_ = PointOf(point);
  const int32_t text = TextAtPosition(HitTest(downPoint_));
  if (text < 0) {
    document->SetLastOpTextLayer(-1);
    EndCrop();
    return 0;
  }
  captured_ = 1;
  qim::SetCapture(GetImgcOrg());
  document->SetLastOpTextLayer(text);
  // Converted only after the hit test, which needs view coordinates; the drag is measured in
  // picture coordinates.
  PtView2Pict(&downPoint_, 1);
  const _tagTextLayerInfo* info = document->GetTextLayerInfo(text);
  dragStartOrigin_ = {info->x, info->y};
  BeginCrop();
  return 1;
}

int32_t CTextImgc::OnMouseMove(unsigned int, long point) {
  CPanoramaData* document = Document();
  if (!document) return 0;
  if (!IsCaptured()) {
    if (!HitTest(PointOf(point))) return 0;
    qim::Application::Get().SetResourceCursor(kTextCursor);
    return 1;
  }
  _QIMPOINT p = PointOf(point);
  PtView2Pict(&p, 1);
  // Start origin plus the whole way from the press, so rounding doesn't add up over moves. Origin
  // 300, pressed at 310, now at 350 gives 340.
  int32_t x = dragStartOrigin_.x + (p.x - downPoint_.x);
  int32_t y = dragStartOrigin_.y + (p.y - downPoint_.y);
  const qim::ImageControl* main = GetImgcOrg();
  const qim::Picture* picture = main ? main->GetPicture() : nullptr;
  const int32_t active = document->GetLastOpTextLayer();
  const qim::Picture* overlay = OverlayPicture();
  const qim::Layer* layer = overlay ? overlay->GetLayer(PositionOfText(active)) : nullptr;
  if (picture && layer) {
    _QIMPOINT corners[2] = {{layer->GetRect().left, layer->GetRect().top},
                            {layer->GetRect().right, layer->GetRect().bottom}};
    PtView2Pict(corners, 2);
    const int32_t w = corners[1].x - corners[0].x, h = corners[1].y - corners[0].y;
    // A text narrower than kKeepInside stays wholly inside at the right; a wider one may run out
    // until kKeepInside pixels are left. The outer max lets 0 win on a small picture.
    x = std::max(0, std::min(x, picture->Width() - std::min(w, kKeepInside)));
    y = std::max(0, std::min(y, picture->Height() - std::min(h, kKeepInside)));
  }
  document->ModifyTextOrg(active, {x, y});
  return 1;
}

int32_t CTextImgc::OnLButtonUp(unsigned int, long point) {
  if (!IsCaptured()) return 0;
  qim::SetCapture(nullptr);
  captured_ = 0;
  return HitTest(PointOf(point)) ? 1 : 0;
}

// --- the active text's frame ---

void CTextImgc::BeginCrop() {
  qim::ImageControl* control = GetImgc();
  if (!frameEnabled_ || !control || !control->GetPicture()) return;
  // The frame is started once; later calls only fit it to the active text.
  if (!frameShown_) {
    frame_.SetInputTarget(GetImgcOrg());
    frame_.SetCursorSwitch(0);
    frame_.BeginCrop(control, SRect32{});
    frameShown_ = 1;
  }
  ShowActiveTextBorder();
}

void CTextImgc::ShowActiveTextBorder() {
  const CPanoramaData* document = Document();
  const qim::Picture* overlay = OverlayPicture();
  if (!frameShown_ || !document || !overlay) return;
  const qim::Layer* layer = overlay->GetLayer(PositionOfText(document->GetLastOpTextLayer()));
  if (!layer) {
    EndCrop();
    return;
  }
  const qim::QimRect& r = layer->GetRect();
  const SRect32 rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, overlay->Width()),
                     std::min(r.bottom, overlay->Height())};
  // A text scrolled out of view leaves nothing to frame: a layer from -30 to 1 is clipped to 0 to
  // 1, and the frame ends.
  if (rect.right - rect.left <= 1 || rect.bottom - rect.top <= 1) {
    EndCrop();
    return;
  }
  frame_.SetCropRect(rect);
  frame_.LockCropSize();
}

void CTextImgc::EndCrop() {
  if (!frameEnabled_ || !frameShown_) return;
  frame_.EndCrop(nullptr);
  Refresh();
  frameShown_ = 0;
}
