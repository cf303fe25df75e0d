// A panel painted with a fill image (QIM_FILL_SET_VALUE): colour swatches and palette cells.
// The image is copied; it is drawn from the panel's top-left corner, cut to the panel. A
// panel without a fill image draws nothing of its own. Layout tag "fillpanel".
#pragma once

#include <cstdint>
#include <vector>

#include "qim/panel.h"

namespace qim {

inline constexpr Kind kKindFillPanel = FourCC("fpnl");
// The pixel format of a fill image: three bytes a pixel, blue, green, red.
inline constexpr int32_t kFillFormatBgr24 = 0x69;

// The fill record. The original's 28 bytes hold 32-bit words; here the row address is
// pointer-sized: 0 size, 4 width, 8 height, 12 format, 16 first row, 24 row step (negative
// for rows stored bottom-up), 28 a zero word. 32 bytes.
struct FillValueRecord {
  int32_t size = int32_t(sizeof(FillValueRecord));
  int32_t width = 0, height = 0;
  int32_t format = kFillFormatBgr24;
  const uint8_t* firstRow = nullptr;  // the top row
  int32_t rowStep = 0;                // bytes from one row to the one below it
  int32_t reserved = 0;
};

class FillPanel : public Panel {
 public:
  FillPanel() : Panel(kKindFillPanel) {}
  FillPanel* Copy() const override { return new FillPanel(*this); }

  // Copies the image and repaints; false (fill kept) for a record of another format or size,
  // or without rows.
  bool SetFillValue(const FillValueRecord& record);
  bool HasFill() const { return width_ > 0; }
  int32_t FillWidth() const { return width_; }
  int32_t FillHeight() const { return height_; }
  // The pixel at (x, y) of the fill as 0x00RRGGBB; 0 outside it.
  uint32_t FillPixel(int32_t x, int32_t y) const;

 protected:
  FillPanel(const FillPanel&) = default;

 private:
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> bgr_;  // top-down, tightly packed
};

// Registers the kind, the layout tag and its painter. Safe to call more than once.
void RegisterFillPanelKind();

}  // namespace qim
