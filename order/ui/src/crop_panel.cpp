/*
 * Lets the buyer choose the printed part of a picture by dragging a frame on a mask laid over the
 * image control. The crop is kept in picture pixels and the frame in display pixels, and the two
 * are converted into each other at the current zoom. BeginCrop loads the mask and hooks its input;
 * press, move and release then run through _CropBegin, _CropDoing and _CropEnd, and LayoutMask
 * redraws after each change. Mouse capture by the mask is what marks a drag. EndCrop hands out the
 * crop and takes the mask down, which clears all of this state.
 */
#include "ordrel/crop_panel.h"

#include <algorithm>

#include "app/shared/fit_geometry.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "ordrel/order_folders.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"
#include "qim/window/application.h"

namespace ordrel {
namespace {

constexpr int32_t kGrab = 2;  // an edge can be grabbed this far on either side of its line
// Indexed by zone, row by row from the top left as in _GetCursorIndex. Opposite zones share a
// cursor: corners 0 and 8 use 130, the left and right edges 3 and 5 use 129.
constexpr int32_t kZoneCursors[9] = {130, 128, 131, 129, 132, 129, 131, 128, 130};
// In the order of kTop, kLeft, kRight and kBottom, by which LayoutMask picks the parts.
constexpr const char* kPartNames[4] = {"cata_mask_top", "cata_mask_left", "cata_mask_right", "cata_mask_bottom"};

int32_t Width(const SRect32& r) {
  return r.right - r.left;
}
int32_t Height(const SRect32& r) {
  return r.bottom - r.top;
}

qim::Ref<qim::Panel> LoadOrderLayout(const char16_t* name) {
  char16_t folder[kPathChars] = {};
  if (!GetOrdrelUIPath(nullptr, folder)) return {};
  return LoadAui(folder, name);
}

}  // namespace

CCropPanel::~CCropPanel() {
  _UnInitUI();
}

bool CCropPanel::IsDragging() const {
  return mask_ && qim::GetCapture() == mask_.get();
}

// Only the side edges and the inside can be dragged. Corners, top and bottom do nothing, since a
// drag changes the crop only sideways.
int CCropPanel::IsNeedOperation(long zone) {
  return zone == kZoneLeft || zone == kZoneInside || zone == kZoneRight ? 1 : 0;
}

bool CCropPanel::Sizes(SIZE& picture, SIZE& shown) {
  if (!imageControl_) return false;
  imageControl_->Update();
  const qim::Picture* shownPicture = imageControl_->GetPicture();
  if (!shownPicture) return false;
  picture = {shownPicture->Width(), shownPicture->Height()};
  const qim::Size zoomed = imageControl_->GetZoomRatio();
  // A zero size becomes 1, because CalCulZoomOut divides by the shown width.
  shown = {zoomed.width ? zoomed.width : 1, zoomed.height ? zoomed.height : 1};
  return true;
}

// Picture to display pixels: with 6000 pixels shown 1500 wide, 2000 becomes 500. CalCulZoomOut
// goes the other way, 500 to 2000; both drop the fraction.
int CCropPanel::CalCulZoomIn(int p) {
  SIZE picture, shown;
  if (!Sizes(picture, shown) || picture.cx == 0) return 1;
  return int(double(shown.cx) * p / picture.cx);
}

int CCropPanel::CalCulZoomOut(int d) {
  SIZE picture, shown;
  if (!Sizes(picture, shown)) return 1;
  return int(double(picture.cx) * d / shown.cx);
}

POINT CCropPanel::PictureOrigin() const {
  const qim::Point control = imageControl_->GetPos();
  const qim::ViewRect view = imageControl_->GetViewRect();
  return {control.x + view.left, control.y + view.top};
}

// The mouse's place in the whole zoomed picture, scrolled-off part included: mouse 340, picture
// origin 100 and scroll 60 give 300.
int32_t CCropPanel::DisplayX() const {
  return mouse_.x - PictureOrigin().x + imageControl_->GetOrigin().x;
}

// Sets only what differs. A geometry change of the mask calls LayoutMask, which comes back here,
// and the comparisons let that round end.
void CCropPanel::FitMaskOverControl() {
  const qim::Point at = imageControl_->GetLocalPos();
  const qim::Size size = imageControl_->GetLocalSize();
  if (mask_->GetLocalPos() != at) mask_->SetLocalPos(at);
  if (mask_->GetLocalSize() != size) mask_->SetLocalSize(size);
}

int CCropPanel::_InitUI() {
  if (mask_) {
    mask_->Show(true);
    return 1;
  }
  qim::Ref<qim::Panel> layout = LoadOrderLayout(u"cropMask.aui");
  if (!layout) return 0;
  auto* mask = layout->GetName() == "cata_mask" ? layout.get() : layout->FindAs<qim::Panel>("cata_mask");
  if (!mask) return 0;
  // The mask gets its own reference and leaves the loaded layout before that layout is released.
  mask_ = qim::Ref<qim::Panel>::Retained(mask);
  if (mask != layout.get()) mask_->Detach();
  layout = nullptr;

  qim::Panel* parent = imageControl_->GetParent();
  if (!parent) {
    mask_ = nullptr;
    return 0;
  }
  mask_->Show(true);
  mask_->Enable(true);
  mask_->SetHook(&CCropPanel::s_fnCallBack, this);
  mask_->InsertInto(parent, -1);  // over the image control
  FitMaskOverControl();

  for (int i = 0; i < 4; ++i) {
    parts_[i] = mask_->Find(kPartNames[i], true);
    if (parts_[i]) {
      parts_[i]->Show(true);
      parts_[i]->Enable(false);
    }
  }
  // Without both border layouts the lines stay null. The crop is still shown, but _GetCursorIndex
  // then finds no zone, so no drag can start.
  qim::Ref<qim::Panel> horizontal = LoadOrderLayout(u"border_h.aui");
  qim::Ref<qim::Panel> vertical = LoadOrderLayout(u"border_v.aui");
  if (horizontal && vertical) {
    qim::Ref<qim::Element> bottom(horizontal->Copy()), right(vertical->Copy());
    qim::Element* lines[4] = {horizontal.get(), vertical.get(), right.get(), bottom.get()};
    for (int i = 0; i < 4; ++i) {
      if (!lines[i]) continue;
      SetQimSuper(lines[i], mask_.get(), -1);  // the mask keeps the line
      lines[i]->Enable(false);
      lines_[i] = lines[i];
    }
  }
  return 1;
}

void CCropPanel::_UnInitUI() {
  if (mask_) {
    // The capture is given up while mask_ is still set, as IsDragging needs it; the hook goes
    // before Detach, so that taking the mask down no longer calls into this panel.
    if (IsDragging()) qim::SetCapture(nullptr);
    mask_->SetHook(nullptr, nullptr);
    mask_->Detach();
    mask_->Show(false);
    mask_ = nullptr;
  }
  std::fill(std::begin(parts_), std::end(parts_), nullptr);
  std::fill(std::begin(lines_), std::end(lines_), nullptr);
  start_ = {};
  startFrame_ = frame_ = crop_ = {};
  zone_ = kZoneNone;
  imageControl_ = nullptr;
}

int CCropPanel::BeginCrop(qim::ImageControl* imageControl, SRect32 rect) {
  if (!imageControl) return 0;
  // Set before _InitUI, which puts the mask into this control's parent.
  imageControl_ = imageControl;
  if (!_InitUI()) {
    imageControl_ = nullptr;
    return 0;
  }
  crop_ = rect;
  LayoutMask();
  return 0;
}

int CCropPanel::EndCrop(SRect32* out) {
  // The crop is read first, because _UnInitUI empties it.
  if (out) GetCropRect(*out);
  _UnInitUI();
  return 0;
}

// At rest this is the stored crop; during a drag it is worked out from the moving frame. A frame
// as wide or high as the shown picture gives the full picture size, so rounding cannot lose edge
// pixels.
int CCropPanel::GetCropRect(SRect32& out) {
  SIZE picture, shown;
  if (!IsDragging() || !Sizes(picture, shown)) {
    out = crop_;
    return 1;
  }
  GetZoomRect(shown, frame_, picture, out, false);
  if (shown.cx <= Width(frame_)) out.left = 0, out.right = picture.cx;
  if (Height(frame_) >= shown.cy) out.top = 0, out.bottom = picture.cy;
  return 1;
}

int CCropPanel::GetCropEndRect(SRect32& out) const {
  out = crop_;
  return 1;
}

int CCropPanel::SetCropRect(SRect32& rect) {
  crop_ = rect;
  if (mask_) mask_->Invalidate();
  LayoutMask();
  return 1;
}

int32_t CCropPanel::_GetCursorIndex(const POINT* windowPoint) const {
  if (!lines_[kLeft] || !lines_[kRight]) return kZoneNone;
  const POINT pt = windowPoint ? *windowPoint : mouse_;
  SRect32 left, right;
  GetQimRect(lines_[kLeft], left);
  GetQimRect(lines_[kRight], right);
  // Corner points of the frame, taken from the two side lines. With the left line at x 100 from y
  // 50 to 250, the left edge's zone spans x 98 to 102 and y 52 to 248; the corners take the rest.
  const POINT a{left.left, left.top}, b{left.left, left.bottom}, c{right.left, right.top}, d{right.right, right.bottom};
  const int32_t h = kGrab;
  const SRect32 zones[9] = {
      {a.x - h, a.y - h, a.x + h, a.y + h}, {a.x + h, a.y - h, c.x - h, a.y + h}, {c.x - h, c.y - h, c.x + h, c.y + h},
      {a.x - h, a.y + h, a.x + h, b.y - h}, {a.x + h, a.y + h, c.x - h, b.y - h}, {c.x - h, c.y + h, c.x + h, d.y - h},
      {b.x - h, b.y - h, b.x + h, b.y + h}, {a.x + h, b.y - h, d.x - h, b.y + h}, {d.x - h, d.y - h, d.x + h, d.y + h}};
  for (int32_t zone = 0; zone < 9; ++zone) {
    if (Zov_PtInRect(&zones[zone], pt)) return zone;
  }
  return kZoneNone;
}

void CCropPanel::_UpdateCursor(int32_t zone) const {
  qim::Application& app = qim::Application::Get();
  if (zone < 0 || zone > 8 || !InitQUVMacRes()) {
    app.SetThemeCursor(0);
    return;
  }
  app.SetResourceCursor(kZoneCursors[zone]);
}

void CCropPanel::_CropBegin(const POINT* windowPoint) {
  if (!IsDragging()) qim::SetCapture(mask_.get());
  const POINT pt = windowPoint ? *windowPoint : mouse_;
  zone_ = _GetCursorIndex(&pt);
  _UpdateCursor(zone_);
  // The frame and mouse position at the press are kept, and a move of the whole frame is measured
  // from them, so rounding does not add up from event to event.
  if (zone_ != kZoneNone) startFrame_ = frame_;
  start_ = pt;
}

void CCropPanel::_CropDoing() {
  SIZE picture, shown;
  if (!Sizes(picture, shown)) return;
  const SRect32 view = PictureView(shown);
  SRect32& c = crop_;
  if (zone_ == kZoneInside) {
    SRect32 moved = startFrame_;
    Zov_OffsetRect(&moved, mouse_.x - start_.x, mouse_.y - start_.y);
    HoldDispRect(&moved, &view);
    frame_ = moved;
    SRect32 converted{};
    GetZoomRect(shown, moved, picture, converted, false);
    // The width is kept and not converted, so moving never resizes the crop: 1000 to 3000 with a
    // new left of 1203 becomes 1203 to 3203.
    const int32_t width = Width(c);
    c.left = converted.left;
    c.right = converted.left + width;
  } else if (zone_ == kZoneLeft) {
    int32_t p = CalCulZoomOut(DisplayX());
    // Later limits win over earlier ones: picture start, least width, greatest width, then a width
    // of at least the picture's height. With the right edge at 5000 and widths 1500 to 4000, a
    // left of 4200 becomes 3500 and one of 200 becomes 1000.
    p = std::max(p, 0);
    p = std::min(p, c.right - minWidth_);
    if (c.right - p > maxWidth_) p = c.right - maxWidth_;
    if (c.right - p < picture.cy) p = c.right - picture.cy;
    c.left = p;
    // The start frame's edge moves along, because frame_ is cut from it and the visible picture
    // below.
    startFrame_.left = CalCulZoomIn(p);
  } else if (zone_ == kZoneRight) {
    const int32_t x = std::min(DisplayX(), view.left + shown.cx);
    int32_t p = CalCulZoomOut(x);
    if (p <= c.left + minWidth_) p = c.left + minWidth_;
    if (p - c.left > maxWidth_) p = c.left + maxWidth_;
    if (p - c.left < picture.cy) p = c.left + picture.cy;
    c.right = p;
    startFrame_.right = CalCulZoomIn(p);
  }
  _UpdateCursor(zone_);
  if (zone_ == kZoneLeft || zone_ == kZoneRight) SectRect32(&frame_, &view, &startFrame_);
  mask_->Invalidate();
  LayoutMask();
}

void CCropPanel::_CropEnd() {
  SIZE picture, shown;
  if (Sizes(picture, shown)) {
    // A frame that fills the shown picture stands for the whole of it, whatever the conversion
    // rounded off.
    if (Width(frame_) >= shown.cx) crop_.left = 0, crop_.right = picture.cx;
    if (Height(frame_) >= shown.cy) crop_.top = 0, crop_.bottom = picture.cy;
  }
  mask_->Invalidate();
  // The capture must be released before LayoutMask, which rebuilds the frame from the crop only
  // when no drag is on.
  if (IsDragging()) qim::SetCapture(nullptr);
  LayoutMask();
  if (owner_) owner_->UpdateCropPrice(1);
}

int32_t CCropPanel::s_fnCallBack(qim::Element& element, const qim::ElementCall& call, void* panel,
                                 qim::ElementBaseCall next) {
  if (!panel) return 0;
  return static_cast<CCropPanel*>(panel)->_fnCallBack(element, call, next);
}

// Hands input the crop does not use to the input target, or to the image control when none is set,
// with the point relative to that element. The mask's base handler still runs afterwards.
int CCropPanel::PassOn(qim::Element& element, const qim::ElementCall& call, qim::ElementBaseCall next) {
  qim::Element* target = inputTarget_ ? inputTarget_ : imageControl_;
  if (target) {
    const qim::Point at = target->GetPos();
    target->Input(call.inputKind, {mouse_.x - at.x, mouse_.y - at.y});
  }
  return next ? next(element, call) : 0;
}

int CCropPanel::_fnCallBack(qim::Element& element, const qim::ElementCall& call, qim::ElementBaseCall next) {
  if (call.id == qim::ElementCallId::kGeometryChanged) {
    // The base handler goes first, so that the layout sees the new geometry.
    const int32_t result = next ? next(element, call) : 0;
    LayoutMask();
    return result;
  }
  if (call.id != qim::ElementCallId::kInput) return next ? next(element, call) : 0;

  const qim::Point at = element.GetPos();
  mouse_ = {at.x + call.point.x, at.y + call.point.y};
  if (Zov_IsRectEmpty(&crop_)) return 1;  // nothing to crop: the mask swallows the input
  switch (call.inputKind) {
    case qim::kInputPress:
      if (IsNeedOperation(_GetCursorIndex(nullptr))) {
        _CropBegin(nullptr);
        return 1;
      }
      return PassOn(element, call, next);
    case qim::kInputMove: {
      if (IsDragging()) {
        _CropDoing();
        return 1;
      }
      const int32_t zone = _GetCursorIndex(nullptr);
      const bool operable = IsNeedOperation(zone);
      _UpdateCursor(operable ? zone : kZoneNone);
      return operable ? 1 : PassOn(element, call, next);
    }
    // A cancelled drag ends like a released one: the crop reached so far stays.
    case qim::kInputRelease:
    case qim::kInputCancel:
      if (IsDragging()) {
        _CropEnd();
        return 1;
      }
      return PassOn(element, call, next);
    default:
      return PassOn(element, call, next);
  }
}

void CCropPanel::LayoutMask() {
  SIZE picture, shown;
  if (!mask_ || !Sizes(picture, shown)) return;
  FitMaskOverControl();
  SRect32 f{};
  // At rest the frame follows the crop. During a drag the frame leads, so only the local copy is
  // worked out from the current crop and frame_ is left alone.
  if (!IsDragging()) {
    frame_ = {};
    GetZoomRect(picture, crop_, shown, frame_, false);
    f = frame_;
  } else {
    SRect32 current{};
    GetCropRect(current);
    GetZoomRect(picture, current, shown, f, false);
  }
  SRect32 v = PictureView(shown);
  // Display pixels into mask coordinates: the picture's place in the mask less the scroll.
  const POINT origin = PictureOrigin();
  const qim::Point maskAt = mask_->GetPos();
  const qim::Point scroll = imageControl_->GetOrigin();
  const int32_t dx = origin.x - maskAt.x - scroll.x, dy = origin.y - maskAt.y - scroll.y;
  Zov_OffsetRect(&f, dx, dy);
  Zov_OffsetRect(&v, dx, dy);

  for (qim::Element* part : parts_)
    if (part) part->Show(true);
  // With nothing to show as cropped, the top part covers the whole picture and the other parts and
  // lines shrink to nothing.
  if (Zov_IsRectEmpty(&f)) {
    const SRect32 none{};
    SetQimDstRect(parts_[kTop], v, false);
    for (int i : {kLeft, kRight, kBottom}) SetQimDstRect(parts_[i], none, false);
    for (qim::Element* line : lines_) SetQimDstRect(line, none, false);
    return;
  }
  // Top and bottom span the full width, left and right only the frame's height, so the parts never
  // overlap. A frame from 300 to 900 at full height in a 1500 wide view leaves 0 to 300 and 900 to
  // 1500 covered.
  SetQimDstRect(parts_[kTop], {v.left, v.top, v.right, f.top}, false);
  SetQimDstRect(parts_[kLeft], {v.left, f.top, f.left, f.bottom}, false);
  SetQimDstRect(parts_[kRight], {f.right, f.top, v.right, f.bottom}, false);
  SetQimDstRect(parts_[kBottom], {v.left, f.bottom, v.right, v.bottom}, false);
  SetQimDstRect(lines_[kTop], {f.left, f.top, f.right, f.top + 1}, false);
  SetQimDstRect(lines_[kLeft], {f.left, f.top, f.left + 1, f.bottom}, false);
  SetQimDstRect(lines_[kRight], {f.right - 1, f.top, f.right, f.bottom}, false);
  SetQimDstRect(lines_[kBottom], {f.left, f.bottom - 1, f.right, f.bottom}, false);
}

bool SetQimSuper(qim::Element* object, qim::Panel* container, int32_t position) {
  if (!object) return false;
  // The capture is put back after the insertion, so a drag under way is not lost by it. Position 0
  // is treated as -1.
  qim::Element* capture = qim::GetCapture();
  const bool inserted = object->InsertInto(container, position == 0 ? -1 : position);
  if (capture) qim::SetCapture(capture);
  return inserted;
}

}  // namespace ordrel
