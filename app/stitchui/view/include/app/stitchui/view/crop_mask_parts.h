// The pieces of the crop marquee's layouts: a shade ("cropshade") darkens the picture outside
// the marquee, a border ("cropborder") is one line of its frame. Both are panels that never
// take input; the layout tags and their painters are registered once.
#pragma once

#include "qim/panel.h"

namespace stitchui {

inline constexpr qim::Kind kKindCropShade = qim::FourCC("cshd");
inline constexpr qim::Kind kKindCropBorder = qim::FourCC("cbrd");

class CropMaskPart : public qim::Panel {
 public:
  explicit CropMaskPart(qim::Kind kind) : qim::Panel(kind) {}
  CropMaskPart* Copy() const override;

 protected:
  CropMaskPart(const CropMaskPart&) = default;
};

// Adds the tags "cropshade" and "cropborder" and their painters. Safe to call more than once.
void RegisterCropMaskKinds();

}  // namespace stitchui
