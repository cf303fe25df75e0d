/*
 * Gives the text and border overlays the preview's origin and zoom fraction, so both stay aligned
 * with the picture shown.
 */
#include "app/edit/editstep/frame_overlays.h"

void FollowPreview(CTextImgc& text, CBorderImgc& border, const qim::ImageControl& preview) {
  const qim::Point origin = preview.GetOrigin();
  const qim::ZoomDiv zoom = preview.GetZoomDiv();
  text.SetOrg({origin.x, origin.y});
  text.SetZoom(zoom.numerator, zoom.denominator);
  border.SetOrg(origin.x, origin.y);
  border.SetZoom(zoom.numerator, zoom.denominator);
}
