// The frame's overlays over a step's preview: after the preview's view changed they take its
// origin and zoom, so the border and texts stay on the picture as it is shown.
#pragma once

#include "app/edit/editstep/border_imgc.h"
#include "app/edit/editstep/text_imgc.h"
#include "qim/imgc/image_control.h"

void FollowPreview(CTextImgc& text, CBorderImgc& border, const qim::ImageControl& preview);
