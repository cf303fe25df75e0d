// The overlays resize their picture's canvas in place; the image control keeps the size it
// saw when the picture was set, so the picture is shown again to make it take the new one.
#pragma once

#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

inline void ShowResizedPicture(qim::ImageControl* control) {
  qim::Picture* picture = control ? control->GetPicture() : nullptr;
  if (!picture) return;
  qim::Ref<qim::Picture> hold = qim::Ref<qim::Picture>::Retained(picture);
  control->SetPicture(nullptr);
  control->SetPicture(picture);
}
