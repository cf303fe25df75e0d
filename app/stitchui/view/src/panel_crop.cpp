/*
 * Lays a mask over an image control and lets the mouse move or resize a crop box on it. The crop
 * lives twice: cropRect_, in picture pixels, is the kept value; viewRect_, in displayed pixels
 * counted from the picture's top left, is what a drag changes. Relayout maps the first to the
 * second and places shades and borders, CropFromView maps back and CropEnd stores the result. A
 * drag is on while the mask holds the mouse capture, so the capture has to be taken or dropped
 * before Relayout runs.
 */
#include "app/stitchui/view/panel_crop.h"

#include <algorithm>

#include "app/shared/fit_geometry.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/workflow/main_frame.h"
#include "app/stitchui/view/crop_mask_parts.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace {

constexpr const char* kShadeNames[4] = {"cata_mask_top", "cata_mask_left", "cata_mask_right", "cata_mask_bottom"};
constexpr const char* kBorderNames[4] = {"crop_top", "crop_left", "crop_right", "crop_bottom"};
constexpr int32_t kHandleCursors[9] = {130, 128, 131, 129, 132, 129, 131, 128, 130};
enum { kTop = 0, kLeft = 1, kRight = 2, kBottom = 3 };

bool Contains(const SRect32& r, qim::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

SRect32 Square(int32_t x, int32_t y, int32_t d) {
  return {x - d, y - d, x + d, y + d};
}

qim::Ref<qim::Panel> LoadLayout(const char* name) {
  CQUVQimApp* app = CQUVQimApp::s_QimApp;
  return app ? app->CreateLayout(name) : qim::Ref<qim::Panel>();
}

}  // namespace

CPanelCrop::~CPanelCrop() {
  UnInitUI();
}

int32_t CPanelCrop::BeginCrop(qim::ImageControl* control, SRect32 crop) {
  if (!control) return 0;
  control_ = control;
  if (InitUI()) {
    cropRect_ = crop;
    locked_ = false;
    Relayout();
  } else {
    control_ = nullptr;
  }
  return 0;
}

// The crop is read before UnInitUI, which clears the viewRect_ and control_ that a crop in
// mid-drag is worked out from. cropRect_ itself outlives the mask.
void CPanelCrop::EndCrop(SRect32* out) {
  if (out) GetCropRect(*out);
  UnInitUI();
}

bool CPanelCrop::Dragging() const {
  return mask_ && qim::GetCapture() == mask_.get();
}

int32_t CPanelCrop::GetCropRect(SRect32& out) const {
  out = Dragging() ? CropFromView() : cropRect_;
  return 1;
}

int32_t CPanelCrop::SetCropRect(const SRect32& rect) {
  cropRect_ = rect;
  Relayout();
  return 1;
}

bool CPanelCrop::InitUI() {
  if (mask_) {
    mask_->Show(true);
    return true;
  }
  qim::Panel* parent = control_ ? control_->GetParent() : nullptr;
  if (!parent) return false;
  stitchui::RegisterCropMaskKinds();
  qim::Ref<qim::Panel> layout = LoadLayout("cropMask.aui");
  if (!layout) return false;
  qim::Panel* mask = layout->GetName() == "cata_mask" ? layout.get() : layout->FindAs<qim::Panel>("cata_mask");
  if (!mask) return false;
  // The mask may be a child of the layout or the layout itself. It gets its own reference before
  // Detach and before layout is cleared, or it could be freed with the layout.
  mask_ = qim::Ref<qim::Panel>::Retained(mask);
  mask->Detach();
  layout = {};
  mask->Show(true);
  mask->Enable(true);
  mask->SetHook(&CPanelCrop::s_fnCallBack, this);

  qim::Element* capture = qim::GetCapture();
  mask->InsertInto(parent, -1);
  mask->SetLocalPos(control_->GetLocalPos());
  mask->SetLocalSize(control_->GetSize());
  mask->SetAnchor(control_->GetAnchor());
  mask->SetAnchor2(control_->GetAnchor2());
  for (int32_t i = 0; i < 4; ++i) {
    shades_[i] = mask->Find(kShadeNames[i], true);
    if (shades_[i]) {
      shades_[i]->Show(!locked_);
      shades_[i]->Enable(false);
    }
  }
  // Top and bottom from the horizontal line, left and right from the vertical one.
  qim::Ref<qim::Panel> horizontal = LoadLayout("border_h.aui");
  qim::Ref<qim::Panel> vertical = LoadLayout("border_v.aui");
  qim::Ref<qim::Element> made[4];
  if (horizontal) {
    made[kTop] = horizontal;
    made[kBottom] = qim::Ref<qim::Element>(horizontal->Copy());
  }
  if (vertical) {
    made[kLeft] = vertical;
    made[kRight] = qim::Ref<qim::Element>(vertical->Copy());
  }
  for (int32_t i = 0; i < 4; ++i) {
    borders_[i] = made[i].get();
    if (!borders_[i]) continue;
    borders_[i]->SetName(kBorderNames[i]);
    borders_[i]->InsertInto(mask, -1);
    borders_[i]->Enable(false);
  }
  if (capture && qim::GetCapture() != capture) qim::SetCapture(capture);
  return true;
}

void CPanelCrop::UnInitUI() {
  if (mask_) {
    if (qim::GetCapture() == mask_.get()) qim::SetCapture(nullptr);
    // The hook goes before Detach and Show, so neither can call back into this object, which may
    // be in its destructor.
    mask_->SetHook(nullptr, nullptr);
    mask_->Detach();
    mask_->Show(false);
    mask_ = {};
  }
  for (int32_t i = 0; i < 4; ++i) shades_[i] = borders_[i] = nullptr;
  startRect_ = viewRect_ = {};
  dragStart_ = {};
  control_ = nullptr;
  hit_ = kHitNone;
}

qim::Point CPanelCrop::PictureOffset() const {
  qim::Point origin{0, 0};
  if (control_) control_->PictToView(origin);
  return origin;
}

SIZE CPanelCrop::DisplayedSize() const {
  const qim::Size shown = control_ ? control_->GetZoomRatio() : qim::Size{};
  return {std::max(shown.width, 1), std::max(shown.height, 1)};
}

SIZE CPanelCrop::PictureSize() const {
  const qim::Size size = control_ ? control_->GetPictureSize() : qim::Size{};
  return {size.width, size.height};
}

SRect32 CPanelCrop::DisplayedArea() const {
  const SIZE shown = DisplayedSize();
  return {0, 0, shown.cx, shown.cy};
}

void CPanelCrop::Relayout() {
  if (!mask_ || !control_) return;
  control_->Update();
  if (!control_->GetPicture()) return;
  const SIZE picture = PictureSize();
  const SIZE shown = DisplayedSize();
  SRect32 view{};
  if (Dragging()) {
    // In a drag the box is drawn from the crop it would give, while viewRect_ keeps the raw
    // dragged position. Storing view in viewRect_ here would round the box once more before
    // CropFromView reads it.
    const SRect32 live = CropFromView();
    GetZoomRect(picture, live, shown, view, false);
  } else {
    GetZoomRect(picture, cropRect_, shown, view, false);
    viewRect_ = view;
  }
  const qim::Point offset = PictureOffset();
  SRect32 r = view;
  Zov_OffsetRect(&r, offset.x, offset.y);
  SRect32 p = DisplayedArea();
  Zov_OffsetRect(&p, offset.x, offset.y);

  SRect32 shadeRects[4] = {};
  SRect32 borderRects[4] = {};
  if (!Zov_IsRectEmpty(&r)) {
    // Top and bottom shades span the whole picture, the side shades only the box's height, so none
    // overlap. A displayed picture of 200 by 100 at offset 0 with the box {50, 20, 150, 80} gets
    // top {0, 0, 200, 20}, left {0, 20, 50, 80}, right {150, 20, 200, 80} and bottom {0, 80, 200,
    // 100}.
    shadeRects[kTop] = {p.left, p.top, p.right, r.top};
    shadeRects[kLeft] = {p.left, r.top, r.left, r.bottom};
    shadeRects[kRight] = {r.right, r.top, p.right, r.bottom};
    shadeRects[kBottom] = {p.left, r.bottom, p.right, p.bottom};
    borderRects[kTop] = {r.left, r.top, r.right, r.top + 1};
    borderRects[kLeft] = {r.left, r.top, r.left + 1, r.bottom};
    borderRects[kRight] = {r.right - 1, r.top, r.right, r.bottom};
    borderRects[kBottom] = {r.left, r.bottom - 1, r.right, r.bottom};
  } else {
    shadeRects[kTop] = p;
  }
  for (int32_t i = 0; i < 4; ++i) {
    if (shades_[i]) {
      SetQimDstRect(shades_[i], shadeRects[i], false);
      shades_[i]->Show(!locked_);
    }
    if (borders_[i]) SetQimDstRect(borders_[i], borderRects[i], false);
  }
  drawnLeft_ = borderRects[kLeft];
  drawnRight_ = borderRects[kRight];
  mask_->Invalidate();
}

// Builds a 3 by 3 grid of areas from the two side borders and returns the first that holds the
// point. For the box {50, 20, 150, 80}, unlocked, corner 0 is {48, 18, 52, 22} and the middle,
// index 4, is {52, 22, 147, 78}. A locked box has d = 0, which makes corners and edges empty, so
// only the middle can be hit.
int32_t CPanelCrop::GetCursorIndex(qim::Point point) const {
  const int32_t d = locked_ ? 0 : 2;
  const SRect32& L = drawnLeft_;
  const SRect32& R = drawnRight_;
  const SRect32 tl = Square(L.left, L.top, d), bl = Square(L.left, L.bottom, d);
  const SRect32 tr = Square(R.left, R.top, d), br = Square(R.right, R.bottom, d);
  const SRect32 areas[9] = {
      tl,
      {tl.right, tl.top, tr.left, tl.bottom},
      tr,
      {tl.left, tl.bottom, tl.right, bl.top},
      {tl.right, tl.bottom, tr.left, bl.top},
      {tr.left, tr.bottom, tr.right, br.top},
      bl,
      {bl.right, bl.top, br.left, bl.bottom},
      br,
  };
  for (int32_t i = 0; i < 9; ++i)
    if (Contains(areas[i], point)) return i;
  return kHitNone;
}

void CPanelCrop::UpdateCursor(int32_t index) const {
  if (!cursorSwitch_) return;
  qim::Application& app = qim::Application::Get();
  if (index >= 0 && index <= 8)
    app.SetResourceCursor(kHandleCursors[index]);
  else if (locked_)
    app.SetThemeCursor(qim::kCursorArrow);
}

void CPanelCrop::Notify() const {
  if (notify_) notify_(notifyArgument_);
}

int32_t CPanelCrop::s_fnCallBack(qim::Element& element, const qim::ElementCall& call, void* user,
                                 qim::ElementBaseCall base) {
  auto* tool = static_cast<CPanelCrop*>(user);
  if (call.id == qim::ElementCallId::kGeometryChanged) {
    // The base call comes first so that Relayout measures the new geometry, not the old.
    const int32_t answer = base(element, call);
    tool->Relayout();
    return answer;
  }
  if (call.id != qim::ElementCallId::kInput) return base(element, call);
  if (tool->OnInput(call.inputKind, call.point)) return 1;
  // Not the tool's: the control (or the input target) takes it; the mask itself never does,
  // so a press it passes on leaves the mouse capture to whoever takes it there.
  qim::Element* target = tool->inputTarget_ ? tool->inputTarget_ : tool->control_;
  if (!target) return 0;
  // The point is counted from the mask, so it goes through the window to the target: mask at (10,
  // 20), point (5, 5) and target at (0, 20) give (15, 5).
  const qim::Point window{element.GetPos().x + call.point.x, element.GetPos().y + call.point.y};
  const qim::Point at = target->GetPos();
  return target->Input(call.inputKind, {window.x - at.x, window.y - at.y});
}

int32_t CPanelCrop::OnInput(int32_t kind, qim::Point point) {
  if (!control_) return 0;
  switch (kind) {
    case qim::kInputPress: {
      if (locked_) {
        if (GetCursorIndex(point) != kHitInside && !Zov_IsRectEmpty(&viewRect_)) {
          // The box's centre goes under the press, inside the picture.
          const qim::Point offset = PictureOffset();
          const int32_t px = point.x - offset.x, py = point.y - offset.y;
          const int32_t cx = viewRect_.left + (viewRect_.right - viewRect_.left) / 2;
          const int32_t cy = viewRect_.top + (viewRect_.bottom - viewRect_.top) / 2;
          Zov_OffsetRect(&viewRect_, px - cx, py - cy);
          const SRect32 area = DisplayedArea();
          HoldDispRect(&viewRect_, &area);
          // Capture comes before Relayout: without it Relayout would see no drag and overwrite the
          // new viewRect_ from cropRect_.
          qim::SetCapture(mask_.get());
          Notify();
          Relayout();
        }
        // Every press on a locked box starts a move; the press still goes on to the control.
        if (qim::GetCapture() != mask_.get()) qim::SetCapture(mask_.get());
        hit_ = kHitInside;
        startRect_ = viewRect_;
        dragStart_ = point;
        UpdateCursor(kHitInside);
        return 0;
      }
      const int32_t index = GetCursorIndex(point);
      if (index == kHitNone || index == kHitInside) return 0;
      CropBegin(point);
      return 1;
    }
    case qim::kInputMove: {
      if (Dragging()) {
        if (!locked_ || hit_ == kHitInside) {
          CropDoing(point);
          Notify();
        }
        return 1;
      }
      int32_t index = GetCursorIndex(point);
      // Only what a press could drag counts as hit: the handles of an unlocked box, the inside of
      // a locked one. Anything else returns 0 and reaches the control.
      if (!locked_ && index == kHitInside) index = kHitNone;
      if (locked_ && index != kHitInside) index = kHitNone;
      UpdateCursor(index);
      return index >= 0 ? 1 : 0;
    }
    case qim::kInputRelease:
    case qim::kInputCancel:
      // Cancel ends a drag as a release does and keeps the box where it is, with no return to the
      // start.
      if (!Dragging()) return 0;
      if (!(locked_ && hit_ != kHitInside)) CropEnd();
      return 1;
    default:
      return 0;
  }
}

void CPanelCrop::CropBegin(qim::Point point) {
  if (qim::GetCapture() != mask_.get()) qim::SetCapture(mask_.get());
  hit_ = GetCursorIndex(point);
  UpdateCursor(hit_);
  if (hit_ != kHitNone)
    startRect_ = viewRect_;
  else
    startRect_ = viewRect_ = {};
  dragStart_ = point;
}

void CPanelCrop::CropDoing(qim::Point point) {
  const SRect32 area = DisplayedArea();
  if (hit_ == kHitInside) {
    // Each move starts again from startRect_ with the whole way since the press, so a box held at
    // an edge follows the pointer back without a lasting shift.
    SRect32 moved = startRect_;
    Zov_OffsetRect(&moved, point.x - dragStart_.x, point.y - dragStart_.y);
    HoldDispRect(&moved, &area);
    viewRect_ = moved;
  } else if (hit_ != kHitNone) {
    const qim::Point offset = PictureOffset();
    const int32_t mx = point.x - offset.x, my = point.y - offset.y;
    SRect32 r = startRect_;
    const SRect32& s = startRect_;
    // The handle number tells which sides move: 0, 3, 6 the left, 0, 1, 2 the top, 2, 5, 8 the
    // right, 6, 7, 8 the bottom. The opposite side stays put and kMinSide is kept between them, so
    // a box can't turn inside out: for handle 5 of {50, 20, 150, 80} a pointer at x = 30 gives
    // right = 50 + kMinSide.
    if (hit_ == 0 || hit_ == 3 || hit_ == 6) r.left = std::min(mx, s.right - kMinSide);
    if (hit_ == 0 || hit_ == 1 || hit_ == 2) r.top = std::min(my, s.bottom - kMinSide);
    if (hit_ == 2 || hit_ == 5 || hit_ == 8) r.right = std::max(mx, s.left + kMinSide);
    if (hit_ == 6 || hit_ == 7 || hit_ == 8) r.bottom = std::max(my, s.top + kMinSide);
    Zov_IntersectRect(&viewRect_, &r, &area);
  }
  UpdateCursor(hit_);
  Relayout();
}

SRect32 CPanelCrop::CropFromView() const {
  const SIZE picture = PictureSize();
  const SIZE shown = DisplayedSize();
  SRect32 crop{};
  GetZoomRect(shown, viewRect_, picture, crop, false);
  if (Zov_IsRectEmpty(&viewRect_)) return crop;
  // Sides a handle did not move keep their picture pixels: mapping them back through the
  // displayed size would shift them by the zoom's rounding.
  if (!locked_ && hit_ != kHitNone && hit_ != kHitInside && !Zov_IsRectEmpty(&cropRect_)) {
    if (hit_ != 0 && hit_ != 3 && hit_ != 6) crop.left = cropRect_.left;
    if (hit_ > 2) crop.top = cropRect_.top;
    if (hit_ != 2 && hit_ != 5 && hit_ != 8) crop.right = cropRect_.right;
    if (hit_ < 6) crop.bottom = cropRect_.bottom;
  }
  // A box as wide or as high as the displayed picture means the full picture side. This runs after
  // the kept sides and overrides them, so rounding can't leave out pixels at the edge.
  if (shown.cx <= viewRect_.right - viewRect_.left) crop.left = 0, crop.right = picture.cx;
  if (shown.cy <= viewRect_.bottom - viewRect_.top) crop.top = 0, crop.bottom = picture.cy;
  if (locked_) {
    // A locked box only moves: its size in picture pixels stays what it was.
    const int32_t width = cropRect_.right - cropRect_.left, height = cropRect_.bottom - cropRect_.top;
    crop.right = crop.left + width;
    crop.bottom = crop.top + height;
    if (crop.left < 1) crop.left = 0, crop.right = width;
    if (crop.top < 1) crop.top = 0, crop.bottom = height;
    // The size wins and the box slides back: with a picture 1000 wide, a width of 400 and a mapped
    // left of 650, right would be 1050, so the crop becomes 600 to 1000.
    if (crop.right >= picture.cx) crop.right = picture.cx, crop.left = picture.cx - width;
    if (crop.bottom >= picture.cy) crop.bottom = picture.cy, crop.top = picture.cy - height;
  }
  return crop;
}

void CPanelCrop::CropEnd() {
  const SRect32 before = cropRect_;
  cropRect_ = CropFromView();
  // A crop the person moved is an edit of the result.
  if (g_pMainFrame && !Zov_EqualRect(&before, &cropRect_)) g_pMainFrame->SetEdited(1);
  // Dropped before Relayout, which then finds no drag and sets viewRect_ afresh from the stored
  // crop.
  if (qim::GetCapture() == mask_.get()) qim::SetCapture(nullptr);
  Relayout();
}
