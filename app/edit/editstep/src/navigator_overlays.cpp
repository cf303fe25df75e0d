/*
 * Keeps small text and border overlays over the navigator's overview picture. Either overlay
 * exists only if its control is found, so the methods test each pointer before use.
 */
#include "app/edit/editstep/navigator_overlays.h"

CNavigatorOverlays::CNavigatorOverlays(CNavigatorPanel& navigator) : navigator_(navigator) {
  qim::Panel* outer = navigator_.GetOuterPanel();
  if (!outer) return;
  if (auto* control = outer->FindAs<qim::ImageControl>("imgc_textsm")) {
    text_ = std::make_unique<CTextImgc>();
    text_->SetImgc(control);
    text_->SetImgcOrg(navigator_.GetImgc());
  }
  if (auto* control = outer->FindAs<qim::ImageControl>("imgc_bordersm")) {
    border_ = std::make_unique<CBorderImgc>();
    border_->SetImgc(control);
    border_->SetImgcOrg(navigator_.GetImgc());
  }
}

void CNavigatorOverlays::SetObserveSubject(CObserveSubject* subject) {
  if (!subject) return;
  if (text_) text_->SetObserveSubject(subject);
  if (border_) border_->SetObserveSubject(subject);
}

void CNavigatorOverlays::StopObserveSubject(CObserveSubject* subject) {
  if (!subject) return;
  if (text_) text_->StopObserveSubject(subject);
  if (border_) border_->StopObserveSubject(subject);
}

void CNavigatorOverlays::InvaliBorderText() {
  qim::Picture* picture = navigator_.GetPict();
  qim::ImageControl* overview = navigator_.GetImgc();
  // Passed on before the checks below, so the border hears of a missing picture too.
  if (border_) border_->SetPictOrg(picture);
  if (!picture || !overview || !text_ || !border_ || picture->Width() <= 0) return;
  const int32_t shown = overview->GetZoomRatio().width;
  text_->SetOrg({0, 0});
  border_->SetOrg(0, 0);
  // The zoom is a fraction of shown width over picture width: 200 over 4000 draws at a twentieth.
  // This is why a width of 0 is turned away above.
  text_->SetZoom(shown, picture->Width());
  border_->SetZoom(shown, picture->Width());
  text_->ReBuildAll(1, 1);
  border_->ReBuild();
}
