/*
 * Draws a picture's border as four coloured bands on an overlay picture of its own, so the picture
 * itself is not touched. The document gives the widths, the colour and the on/off state,
 * SetPictOrg the picture, SetOrg and SetZoom the part in view. Changes of border, size or view end
 * in ReBuild, which makes a fresh layer of bands at the displayed size. SetImgc drops the picture,
 * so SetPictOrg has to come after it, and SetPictOrg alone redraws nothing.
 */
#include "app/edit/editstep/border_imgc.h"

#include <algorithm>

#include "app/shared/color_convert.h"
#include "overlay_picture.h"

namespace {

_QIMRECT Intersect(const _QIMRECT& a, const _QIMRECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

CBorderImgc::~CBorderImgc() {
  ClearControl();
}

// The overlay picture is taken off the control before its reference goes, so the control is not
// left pointing at a released picture.
void CBorderImgc::ClearControl() {
  if (!control_) return;
  if (qim::Picture* picture = control_->GetPicture()) {
    control_->SetPicture(nullptr);
    picture->Release();  // the reference made with it
  }
}

void CBorderImgc::SetImgc(qim::ImageControl* control) {
  ClearControl();
  source_ = {};
  control_ = control;
  if (!control_) return;
  control_->SetOption(qim::kImgcOption4, 1);
  control_->Fit(false);
  control_->Attach(true, true);
  control_->SetOption(qim::kImgcOption30, 0);
  control_->Enable(false);
}

void CBorderImgc::SetPictOrg(qim::Picture* picture) {
  source_ = qim::Ref<qim::Picture>::Retained(picture);
}

void CBorderImgc::SetOrg(int32_t x, int32_t y) {
  if (origin_.x == x && origin_.y == y) return;
  origin_ = {x, y};
  ReBuild();
  Refresh();
}

void CBorderImgc::SetZoom(int32_t numerator, int32_t denominator) {
  // A ratio of zero or less is refused and the last one kept, as PtPict2View divides by the
  // denominator.
  if ((numerator_ == numerator && denominator_ == denominator) || numerator <= 0 || denominator <= 0) return;
  numerator_ = numerator;
  denominator_ = denominator;
  ReBuild();
  Refresh();
}

void CBorderImgc::OnBorderEnable() {
  ReBuild();
  Refresh();
}

void CBorderImgc::OnBorderColorMod() {
  ReBuild();
  Refresh();
}

void CBorderImgc::OnImgcSizeChanged() {
  ReBuild();
  Refresh();
}

void CBorderImgc::Refresh() {
  if (control_) control_->Refresh();
}

// Scales, cuts off the fraction, then subtracts the view's origin: 333 at 1/2 gives 166, and an
// origin of 100 leaves 66. The product is made in double, so it cannot overflow int32_t.
void CBorderImgc::PtPict2View(qim::Point* points, int32_t count) const {
  if (!points) return;
  for (int32_t i = 0; i < count; ++i) {
    points[i].x = int32_t(double(points[i].x) * numerator_ / denominator_) - origin_.x;
    points[i].y = int32_t(double(points[i].y) * numerator_ / denominator_) - origin_.y;
  }
}

qim::Size CBorderImgc::OverlaySize() const {
  const qim::ImageControl* sizing = followed_ ? followed_ : control_;
  if (!sizing || !source_) return {};
  qim::Point corner{source_->Width(), source_->Height()};
  PtPict2View(&corner, 1);
  // The followed control rounds the displayed size where the bands truncate: a canvas one pixel
  // short would be centred half a pixel off and leave a line of the picture uncovered.
  if (followed_ && followed_->GetPicture() == source_.get()) {
    const qim::Size shown = followed_->GetZoomRatio();
    corner = {shown.width - origin_.x, shown.height - origin_.y};
  }
  const qim::Size size = sizing->GetSize();
  return {std::min(size.width, corner.x), std::min(size.height, corner.y)};
}

// The bands overlap at the corners, which their one colour hides. The extra pixel at the edges
// makes up for truncation: a right border of 51 on a width of 1000 at 1/2 covers 474 to 500, grown
// to 473 to 501, and a clip at 500 cuts it back.
std::array<_QIMRECT, 4> CBorderImgc::GetBandRects(const _QIMRECT& clip) const {
  const CPanoramaData* document = Document();
  if (!document || !source_) return {};
  const int32_t w = source_->Width(), h = source_->Height();
  const qim::Rect m = document->GetBorderWidth();
  // Picture rectangles and how far each is enlarged on the left/right and top/bottom.
  const _QIMRECT bands[4] = {{0, 0, w, m.top}, {0, h - m.bottom, w, h}, {0, 0, m.left, h}, {w - m.right, 0, w, h}};
  const int32_t growY[4] = {1, 1, 0, 0};
  std::array<_QIMRECT, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    qim::Point corners[2] = {{bands[i].left, bands[i].top}, {bands[i].right, bands[i].bottom}};
    PtPict2View(corners, 2);
    const _QIMRECT view{corners[0].x - 1, corners[0].y - growY[i], corners[1].x + 1, corners[1].y + growY[i]};
    out[i] = Intersect(view, clip);
  }
  return out;
}

qim::Layer* CBorderImgc::CreateLayer(const _QIMRECT& clip) const {
  const CPanoramaData* document = Document();
  if (!document || !source_) return nullptr;
  const std::array<_QIMRECT, 4> bands = GetBandRects(clip);
  return CreateBorderLayer(clip, bands[0], bands[1], bands[2], bands[3], BgrToRgb(document->GetBorderColor()));
}

void CBorderImgc::ReBuild() {
  const CPanoramaData* document = Document();
  if (!source_ || !control_ || !document) return;
  if (!document->IsBorderEnabled()) {
    control_->Show(false);
    return;
  }
  control_->Show(true);
  const qim::Size size = OverlaySize();
  if (size.width <= 0 || size.height <= 0) return;
  qim::Picture* picture = control_->GetPicture();
  if (!picture) {
    picture = qim::Picture::Create(size.width, size.height);
    if (!picture) return;
    control_->SetPicture(picture);  // ClearControl releases the reference made here
  }
  if (qim::Layer* old = picture->RemoveLayer(1, nullptr)) old->Release();
  if (picture->Width() != size.width || picture->Height() != size.height)
    picture->ResizeCanvas(size.width, size.height);
  if (qim::Layer* layer = CreateLayer({0, 0, size.width, size.height})) {
    // The picture keeps an inserted layer; a refused one is released here, or it would leak.
    if (!picture->InsertLayer(1, layer)) layer->Release();
  }
  ShowResizedPicture(control_);
  Refresh();
}
