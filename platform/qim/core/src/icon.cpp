/*
 * Maps shape names to icon shapes and repaints an icon only when its shape really changes. Names
 * must match exactly, in lower case; others give nullopt.
 */
#include "qim/icon.h"

namespace qim {

std::optional<IconShape> IconShapeNamed(std::string_view name) {
  if (name == "stop") return IconShape::kStop;
  if (name == "caution") return IconShape::kCaution;
  if (name == "note") return IconShape::kNote;
  if (name == "question") return IconShape::kQuestion;
  return std::nullopt;
}

Icon* Icon::Copy() const {
  return new Icon(*this);
}

void Icon::SetShape(IconShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  Invalidate();
}

}  // namespace qim
