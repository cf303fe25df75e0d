/*
 * Shows a small overview of the picture with a box marking the part seen in the main view.
 * FollowView moves the box to match the view; dragging the box comes back through ViewBoxCallBack,
 * which centres the steered view on it and then tells the owner. The box is a size-locked crop
 * marquee over the overview control.
 */
#include "app/stitchui/view/navigator_panel.h"

#include <algorithm>

#include "app/shared/rect32.h"

CNavigatorPanel::CNavigatorPanel(qim::Panel* outer) : outer_(outer) {
  Init();
}

CNavigatorPanel::~CNavigatorPanel() {
  box_.EndCrop(nullptr);
}

void CNavigatorPanel::Init() {
  if (!outer_) return;
  frame_ = outer_->FindAs<qim::Panel>("vcata");
  overview_ = outer_->FindAs<qim::ImageControl>("imgc_imagcontrolsm");
  if (overview_) {
    overview_->SetOption(qim::kImgcOption4, 1);
    overview_->SetOption(qim::kImgcOption30, 0);
  }
}

// The same pointer returns at once, so a picture changed in place needs a call to Update.
// Otherwise the marquee comes down before the old picture is released.
int32_t CNavigatorPanel::SetPict(qim::Picture* picture) {
  if (picture == picture_.get()) return 1;
  if (picture_) {
    box_.EndCrop(nullptr);
    picture_ = {};
  }
  picture_ = qim::Ref<qim::Picture>::Retained(picture);
  Update();
  return 1;
}

void CNavigatorPanel::Update() {
  if (!overview_) return;
  if (picture_) {
    overview_->SetPicture(picture_.get());
    overview_->Fit(true);
    BeginCrop();
    if (outer_ && frame_) {
      outer_->SetLocalSize({kBoxSide, kBoxSide});
      const qim::Margins o = outer_->GetClientSize();
      const qim::Margins i = frame_->GetClientSize();
      const double availableWidth = kBoxSide - o.left - o.right - i.left - i.right;
      const double availableHeight = kBoxSide - o.top - o.bottom - i.top - i.bottom;
      // The smaller ratio keeps the whole picture inside: 1000 x 250 in a free area of 200 x 100
      // gives min(0.2, 0.4) = 0.2, so the frame becomes 201 x 51 plus its margins.
      const double scale = std::min(availableWidth / picture_->Width(), availableHeight / picture_->Height());
      const int32_t innerWidth = int32_t(picture_->Width() * scale + 1) + i.left + i.right;
      const int32_t innerHeight = int32_t(picture_->Height() * scale + 1) + i.top + i.bottom;
      frame_->SetLocalSize({innerWidth, innerHeight});
      outer_->SetLocalSize(
          {std::max(innerWidth + o.left + o.right, kMinSide), std::max(innerHeight + o.top + o.bottom, kMinSide)});
    }
  } else {
    overview_->SetPicture(nullptr);
  }
  overview_->Refresh();
  Zov_SetRectEmpty(&stored_);
  // BeginCrop clears the size lock, so it is set again here. The layout follows last because the
  // panels may have been resized since the marquee was built.
  box_.LockCropSize();
  box_.SetNotfiy(&CNavigatorPanel::ViewBoxCallBack, this);
  box_.Relayout();
}

void CNavigatorPanel::Show(int32_t show, int32_t redraw) {
  if (!outer_ || outer_->IsVisible() == (show != 0)) return;
  outer_->Show(show != 0);
  if (show && redraw) outer_->Redraw();
}

void CNavigatorPanel::SetNavigatorBoxRect(const SRect32& rect) {
  box_.SetCropRect(rect);
  box_.LockCropSize();
}

void CNavigatorPanel::GetNavigatorBoxRect(SRect32& rect) const {
  box_.GetCropRect(rect);
}

// The visible area is converted to picture pixels and cut to the picture, since a view larger than
// the picture reaches past its edges.
void CNavigatorPanel::FollowView(const qim::ImageControl& view, const qim::Picture& picture) {
  const qim::Size size = view.GetSize();
  qim::Rect shown{0, 0, size.width - 2, size.height - 2};
  view.ViewToPict(shown);
  SetNavigatorBoxRect({std::max(shown.left, 0), std::max(shown.top, 0), std::min(shown.right, picture.Width()),
                       std::min(shown.bottom, picture.Height())});
}

void CNavigatorPanel::CentreView(qim::ImageControl& view) const {
  const qim::ZoomDiv zoom = view.GetZoomDiv();
  if (zoom.denominator == 0) return;
  SRect32 box{};
  GetNavigatorBoxRect(box);
  const double scale = double(zoom.numerator) / zoom.denominator;
  // Box centre in zoomed pixels: at zoom 1/2, edges 100 and 300 give 100, and a control 120 wide
  // then gets the origin 100 - 60 = 40.
  const int32_t cx = int32_t(scale * (box.left + box.right) * 0.5 + 0.5);
  const int32_t cy = int32_t(scale * (box.top + box.bottom) * 0.5 + 0.5);
  const qim::Size size = view.GetSize();
  view.SetViewOrigin({cx - size.width / 2, cy - size.height / 2});
  view.Refresh();
}

void CNavigatorPanel::BeginCrop() {
  if (!picture_ || !overview_) return;
  if (Zov_IsRectEmpty(&stored_)) stored_ = {0, 0, picture_->Width(), picture_->Height()};
  box_.BeginCrop(overview_, stored_);
}

void CNavigatorPanel::EndCrop(int32_t) {
  // Read before the marquee goes, so that the next BeginCrop can resume from this rectangle; an
  // empty one makes it cover the whole picture.
  box_.GetCropRect(stored_);
  box_.EndCrop(nullptr);
  if (overview_) overview_->Refresh();
}

void CNavigatorPanel::ViewBoxCallBack(void* navigator) {
  if (navigator) static_cast<CNavigatorPanel*>(navigator)->OnViewBoxCallBack();
}

void CNavigatorPanel::OnViewBoxCallBack() {
  // The view moves first, so the listener finds it at its new place.
  if (steered_) CentreView(*steered_);
  if (notify_) notify_(context_);
}
