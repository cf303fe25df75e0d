/*
 * Copies tools, finds them by kind and builds brightness tables.
 */
#include "qim/imgc/tools.h"

#include <algorithm>
#include <cmath>

namespace qim {

Tool* Tool::Copy() const {
  return new Tool(*this);
}

ToolList* ToolList::Copy() const {
  return new ToolList(*this);
}

// Children that are not tools are skipped.
Tool* ToolList::FindTool(int32_t kind) const {
  for (int32_t i = 0; i < ChildCount(); ++i) {
    auto* tool = dynamic_cast<Tool*>(ChildAt(i));
    if (tool && tool->GetToolKind() == kind) return tool;
  }
  return nullptr;
}

void BuildBrightnessContrastTable(const BrightnessToolRecord& record, uint8_t table[256]) {
  // Contrast -64 gives slope 0.5, so value 0 becomes -128 * 0.5 + 128 = 64; the result is then
  // rounded and clamped to a byte.
  const double slope = (std::clamp<int32_t>(record.contrast, -128, 127) + 128) / 128.0;
  for (int32_t v = 0; v < 256; ++v) {
    const double out = (v - 128) * slope + 128 + record.brightness;
    table[v] = uint8_t(std::clamp(std::lround(out), 0L, 255L));
  }
}

}  // namespace qim
