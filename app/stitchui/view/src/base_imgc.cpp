/*
 * Ties an overlay image control to a picture's scale and scroll. SetImgc prepares the control,
 * SetZoom and SetOrg store the scale and the scroll offset, and the two point conversions read
 * both. HitTest and GetLyrCount look at the layers of the overlay's picture and answer 0 without
 * one.
 */
#include "app/stitchui/view/base_imgc.h"

#include "qim/picture/picture.h"

namespace {

// Adds one half and truncates toward zero, whatever the sign.
int32_t RoundHalfUpTruncated(double value) {
  return int32_t(value + 0.5);
}

}  // namespace

CBaseImgc::~CBaseImgc() {
  Clear();
}

// Runs from the highest layer index down to 1, so the higher index wins where layers overlap; 0
// means no hit. Right and bottom edges are outside: a layer from 10 to 20 is hit at 10 but not at
// 20.
int32_t CBaseImgc::HitTest(_QIMPOINT point) {
  qim::Picture* picture = overlay_ ? overlay_->GetPicture() : nullptr;
  if (!picture) return 0;
  for (int32_t i = picture->LayerCount(); i >= 1; --i) {
    const qim::Layer* layer = picture->GetLayer(i);
    if (!layer) continue;
    const qim::QimRect& r = layer->GetRect();
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return i;
  }
  return 0;
}

int32_t CBaseImgc::GetLyrCount() {
  qim::Picture* picture = overlay_ ? overlay_->GetPicture() : nullptr;
  return picture ? picture->LayerCount() : 0;
}

void CBaseImgc::SetImgc(qim::ImageControl* control) {
  Clear();
  overlay_ = control;
  if (!overlay_) return;
  overlay_->SetOption(qim::kImgcOption4, 1);
  overlay_->Fit(false);
  overlay_->Attach(true, true);
  overlay_->SetOption(qim::kImgcOption30, 0);
  overlay_->Enable(false);
}

int32_t CBaseImgc::SetOrg(_QIMPOINT origin) {
  if (origin == origin_) return 0;
  origin_ = origin;
  return 1;
}

int32_t CBaseImgc::SetZoom(int32_t numerator, int32_t denominator) {
  if (numerator == zoomNumerator_ && denominator == zoomDenominator_) return 0;
  zoomNumerator_ = numerator;
  zoomDenominator_ = denominator;
  return 1;
}

// Scales first, then subtracts the origin, which is in scaled pixels. At zoom 1/2 with origin 10,
// x = 25 gives 13 - 10 = 3; PtView2Pict turns 3 into 26, so a round trip can shift a point.
void CBaseImgc::PtPict2View(_QIMPOINT* points, int32_t count) const {
  if (!points) return;
  for (int32_t i = 0; i < count; ++i) {
    _QIMPOINT& p = points[i];
    p.x = RoundHalfUpTruncated(double(p.x) * zoomNumerator_ / zoomDenominator_) - origin_.x;
    p.y = RoundHalfUpTruncated(double(p.y) * zoomNumerator_ / zoomDenominator_) - origin_.y;
  }
}

void CBaseImgc::PtView2Pict(_QIMPOINT* points, int32_t count) const {
  if (!points) return;
  for (int32_t i = 0; i < count; ++i) {
    _QIMPOINT& p = points[i];
    p.x = RoundHalfUpTruncated(double(p.x + origin_.x) * zoomDenominator_ / zoomNumerator_);
    p.y = RoundHalfUpTruncated(double(p.y + origin_.y) * zoomDenominator_ / zoomNumerator_);
  }
}

void CBaseImgc::Clear() {
  if (!overlay_) return;
  if (qim::Picture* picture = overlay_->GetPicture()) {
    // The overlay held the one reference its derived class created the picture with.
    overlay_->SetPicture(nullptr);
    picture->Release();
  }
}
