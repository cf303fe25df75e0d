// Signs drawn from shapes rather than from a picture: the stop, caution, note and question
// signs of message boxes (<icon shape="stop|caution|note|question">). They take no input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qim/element.h"

namespace qim {

inline constexpr Kind kKindIcon = FourCC("icon");

enum class IconShape : int32_t { kStop, kCaution, kNote, kQuestion };

// The shape a layout names; none for an unknown name.
std::optional<IconShape> IconShapeNamed(std::string_view name);

class Icon : public Element {
 public:
  Icon() : Element(kKindIcon) {}
  Icon* Copy() const override;
  void SetShape(IconShape shape);
  IconShape GetShape() const { return shape_; }

 protected:
  Icon(const Icon&) = default;

 private:
  IconShape shape_ = IconShape::kNote;
};

}  // namespace qim
