/*
 * Shows numbered markers as layers of an overlay control above a photo and lets the user drag
 * them. Points are stored in photo pixels, and layer n shows the marker at index n - 1 of
 * markers_. Update rebuilds the layers from the stored points; a drag, a new origin or a new zoom
 * only moves the existing ones through MoveLayer and then repaints. A drag begins in
 * OnLButtonDown, which records the state that OnMouseMove and OnLButtonUp rely on.
 */
#include "app/stitchui/finetune/fine_tune_point.h"

#include <algorithm>

#include "app/shell/framework/platform_tools.h"
#include "app/shell/imagefiles/image_files.h"
#include "platform/mac/bundle.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"

namespace {

// Green: white is see-through, the marker's red and black are not.
constexpr int32_t kSeeThroughChannel = 2;

std::string MarkerImage(int32_t n) {
  const auto bundle = platform::mac::MainBundle();
  return bundle ? bundle->resolve("Contents/Resources/UI/mark" + std::to_string(n) + ".png") : std::string();
}

}  // namespace

// Appends the three markers and draws them, so an object needs one call, made after the controls
// are set: without an overlay Update returns before drawing.
void CFineTunePoint::Init(POINT p1, POINT p2, POINT p3) {
  const POINT points[kMarkers] = {p1, p2, p3};
  for (int32_t i = 0; i < kMarkers; ++i) markers_.push_back({MarkerImage(i + 1), points[i]});
  Update();
}

// A number outside 1 to the marker count gives {0, 0}, the same answer as for a marker in the
// photo's corner.
POINT CFineTunePoint::GetLayerPos(int32_t n) const {
  return n >= 1 && n <= int32_t(markers_.size()) ? markers_[size_t(n - 1)].point : POINT{};
}

// Takes the point as given, without the clamp to the photo's edges that a drag applies.
void CFineTunePoint::SetLayerPos(int32_t n, POINT point) {
  if (n < 1 || n > int32_t(markers_.size())) return;
  markers_[size_t(n - 1)].point = point;
  MoveLayer(n);
  RefreshOverlay();
}

_QIMPOINT CFineTunePoint::ToView(POINT point) const {
  if (qim::ImageControl* photo = const_cast<CFineTunePoint*>(this)->GetImgcOrg(); photo && photo->GetPicture()) {
    qim::Point p{point.x, point.y};
    photo->PictToView(p);
    return {p.x, p.y};
  }
  _QIMPOINT p{point.x, point.y};
  PtPict2View(&p, 1);
  return p;
}

POINT CFineTunePoint::ToPict(_QIMPOINT point) const {
  if (qim::ImageControl* photo = const_cast<CFineTunePoint*>(this)->GetImgcOrg(); photo && photo->GetPicture()) {
    qim::Point p{point.x, point.y};
    photo->ViewToPict(p);
    return {p.x, p.y};
  }
  PtView2Pict(&point, 1);
  return {point.x, point.y};
}

// Compares with the rectangle's size, not its place, and counts both edges: left 10 and right 109
// accept x from 0 to 99.
bool CFineTunePoint::ViewPtInThisImgCtrl(_QIMPOINT point, qim::ImageControl* control) {
  if (!control) return false;
  const qim::Rect inner = control->GetPreviewRect();
  return point.x >= 0 && point.y >= 0 && point.x < inner.right - inner.left + 1 &&
         point.y < inner.bottom - inner.top + 1;
}

void CFineTunePoint::RefreshOverlay() {
  if (qim::ImageControl* overlay = GetImgc()) overlay->Refresh();
}

void CFineTunePoint::Update() {
  qim::ImageControl* overlay = GetImgc();
  if (!overlay) return;
  Clear();
  const qim::Size size = overlay->GetSize();
  if (size.width <= 0 || size.height <= 0) {
    overlay->Show(false);
    return;
  }
  overlay->Show(true);
  qim::Picture* picture = qim::Picture::Create(size.width, size.height);
  if (!picture) {
    overlay->Show(false);
    return;
  }
  // The control takes a reference of its own; ours goes with Clear().
  overlay->SetPicture(picture);
  for (int32_t i = 0; i < int32_t(markers_.size()); ++i) {
    qim::Layer* layer = CreateLayer(i);
    // A marker without its picture still takes its place, so layer n stays marker n.
    if (!layer) {
      layer = qim::Layer::Create({0, 0, 1, 1});
      if (layer) layer->Hide();
    }
    // A picture that refuses the layer leaves it with us, so it is released here.
    if (layer && !picture->InsertLayer(i + 1, layer)) layer->Release();
  }
  // CreateLayer has placed the layers but not set their opacity; MoveLayer does that, and it needs
  // the picture already in the overlay.
  for (int32_t n = 1; n <= int32_t(markers_.size()); ++n) MoveLayer(n);
  RefreshOverlay();
}

qim::Layer* CFineTunePoint::CreateLayer(int32_t index) {
  if (index < 0 || index >= int32_t(markers_.size()) || markers_[size_t(index)].image.empty()) return nullptr;
  const _QIMPOINT at = ToView(markers_[size_t(index)].point);
  long error = 0;
  qim::Ref<qim::Picture> marker(OpenImgFile(markers_[size_t(index)].image.c_str(), &error, 0, nullptr, nullptr, 0));
  if (!marker) return nullptr;
  // The layer is taken out of the marker picture so that it outlives that picture, which goes when
  // this method returns; the caller then owns the layer.
  qim::Layer* layer = marker->RemoveLayer(1, nullptr);
  if (!layer) return nullptr;
  // The marker's white lets the photo through; its red and black cover it.
  if (!layer->GetMask()) {
    if (qim::Layer* mask = layer->DeriveMask(kSeeThroughChannel, true); mask && !layer->SetMask(mask)) mask->Release();
  }
  const qim::QimRect r = layer->GetRect();
  layer->SetRect(r.Offset(at.x - r.left, at.y - r.top));
  return layer;
}

void CFineTunePoint::MoveLayer(int32_t n) {
  qim::ImageControl* overlay = GetImgc();
  qim::Picture* picture = overlay ? overlay->GetPicture() : nullptr;
  if (!picture || n < 1 || n > int32_t(markers_.size())) return;
  qim::Layer* layer = picture->GetLayer(n);
  if (!layer) return;
  const _QIMPOINT at = ToView(markers_[size_t(n - 1)].point);
  const qim::QimRect r = layer->GetRect();
  // Offset takes a distance, so the present corner is subtracted: from left 100 to a view x of 120
  // the layer moves by 20.
  layer->SetRect(r.Offset(at.x - r.left, at.y - r.top));
  layer->SetOpacity(ViewPtInThisImgCtrl(at, GetImgcOrg()) ? kOpacityShown : kOpacityFaint);
}

int32_t CFineTunePoint::SetOrg(_QIMPOINT origin) {
  // ToView asks the photo control first, so that control must have its new origin before this
  // call, or the markers land at their old places.
  if (!CBaseImgc::SetOrg(origin)) return 0;
  for (int32_t n = 1; n <= GetLyrCount(); ++n) MoveLayer(n);
  if (GetLyrCount() > 0) RefreshOverlay();
  return 1;
}

int32_t CFineTunePoint::SetZoom(int32_t numerator, int32_t denominator) {
  if (!CBaseImgc::SetZoom(numerator, denominator)) return 0;
  for (int32_t n = 1; n <= GetLyrCount(); ++n) MoveLayer(n);
  if (GetLyrCount() > 0) RefreshOverlay();
  return 1;
}

int32_t CFineTunePoint::OnLButtonDown(unsigned int, long point) {
  // The long carries the address of a view point, not packed coordinates.
  const auto* at = reinterpret_cast<const _QIMPOINT*>(point);
  if (!at) return 0;
  const int32_t hit = HitTest(*at);
  if (hit <= 0 || hit > int32_t(markers_.size())) return 0;
  qim::SetCapture(GetImgcOrg());
  active_ = hit;
  press_ = ToPict(*at);
  dragging_ = 1;
  // Each move is measured from this fixed start, so overshooting an edge and coming back leaves no
  // drift.
  dragStart_ = markers_[size_t(hit - 1)].point;
  return 1;
}

int32_t CFineTunePoint::OnMouseMove(unsigned int, long point) {
  const auto* at = reinterpret_cast<const _QIMPOINT*>(point);
  if (!at) return 0;
  qim::ImageControl* photo = GetImgcOrg();
  if (dragging_ && photo && qim::GetCapture() == photo) {
    // The press and the current point are both converted, so a zoom scales the whole move.
    const POINT now = ToPict(*at);
    POINT moved{dragStart_.x + now.x - press_.x, dragStart_.y + now.y - press_.y};
    if (qim::Picture* shown = photo->GetPicture()) {
      moved.x = std::min(std::max(moved.x, 0), shown->Width() - 1);
      moved.y = std::min(std::max(moved.y, 0), shown->Height() - 1);
    }
    markers_[size_t(active_ - 1)].point = moved;
    MoveLayer(active_);
    RefreshOverlay();
    return 1;
  }
  if (ViewPtInThisImgCtrl(*at, GetImgc()) && HitTest(*at) > 0) {
    UpdateCursor();
    return 1;
  }
  return 0;
}

int32_t CFineTunePoint::OnLButtonUp(unsigned int, long) {
  qim::ImageControl* photo = GetImgcOrg();
  if (!dragging_ || !photo || qim::GetCapture() != photo) return 0;
  qim::SetCapture(nullptr);
  dragging_ = 0;
  return 1;
}

void CFineTunePoint::UpdateCursor() {
  Mac_ChangeCursor(kHoverCursor, 1);
}
