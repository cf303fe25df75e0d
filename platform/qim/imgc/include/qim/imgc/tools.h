// Tools of an image control and the records their application takes.
#pragma once

#include <cstdint>

#include "qim/panel.h"

namespace qim {

inline constexpr Kind kKindToolList = FourCC("tlst");

// Tool kinds; each is also the object kind that creates the tool.
enum ToolKind : int32_t {
  kToolHand = 513,        // drag to scroll
  kToolZoom = 769,        // ZoomToolRecord
  kToolBrightness = 772,  // BrightnessToolRecord; applied or previewed
  kToolLevels = 774,      // listed by the result view; applying it does nothing
  kToolRotate = 792,      // RotateToolRecord
};

// {0, numerator, denominator}.
struct ZoomToolRecord {
  int32_t reserved = 0;
  int32_t numerator = 1;
  int32_t denominator = 1;
};

// {1, degrees counter-clockwise, 0, 0, 0}.
struct RotateToolRecord {
  int32_t one = 1;
  int32_t angle = 0;
  int32_t reserved[3] = {0, 0, 0};
};

// Three 16-bit values: brightness (added to every channel), contrast (-128..127: the slope
// about mid-grey is (contrast + 128) / 128), 0.
struct BrightnessToolRecord {
  int16_t brightness = 0;
  int16_t contrast = 0;
  int16_t reserved = 0;
};

// One tool; an element without size, so it never takes input itself.
class Tool : public Element {
 public:
  explicit Tool(ToolKind kind) : Element(Kind(kind)) {}
  Tool* Copy() const override;
  ToolKind GetToolKind() const { return ToolKind(GetKind()); }

 protected:
  Tool(const Tool&) = default;
};

// The tools an image control offers (kind "tlst"): its children, in order.
class ToolList : public Panel {
 public:
  ToolList() : Panel(kKindToolList) {}
  ToolList* Copy() const override;
  // The first tool of that kind, or null.
  Tool* FindTool(int32_t kind) const;

 protected:
  ToolList(const ToolList&) = default;
};

// The 256-entry table a brightness/contrast record maps each 8-bit channel through.
void BuildBrightnessContrastTable(const BrightnessToolRecord& record, uint8_t table[256]);

}  // namespace qim
