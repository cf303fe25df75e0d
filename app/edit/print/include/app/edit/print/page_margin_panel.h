// The lines between the sheets over the print preview: a transparent panel ("cata_mask" of
// "cropMask.aui") laid over an image control holds one-pixel line panels ("border_h.aui",
// "border_v.aui"), `horizontal` lines across and `vertical` lines down, evenly spaced over the
// control's inner area. A hook on the panel places the lines again whenever the panel's
// geometry changes, so they follow the preview when the window is resized.
//
// Idle until Init succeeds; UnInit (also from the destructor) takes everything down and may be
// called any number of times. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "qim/imgc/image_control.h"
#include "qim/panel.h"

class CPageMarginPanel {
 public:
  CPageMarginPanel() = default;
  virtual ~CPageMarginPanel();
  CPageMarginPanel(const CPageMarginPanel&) = delete;
  CPageMarginPanel& operator=(const CPageMarginPanel&) = delete;

  // 1 when set up; 0 (nothing done) when both counts are 0, the control has no parent or the
  // mask layout cannot be had. Call UnInit first when set up already.
  int32_t Init(qim::ImageControl* control, uint32_t horizontal, uint32_t vertical);
  void UnInit();

  qim::Panel* GetMaskPanel() const { return mask_.get(); }
  // The line panels, the horizontal ones first.
  const std::vector<qim::Ref<qim::Element>>& GetLines() const { return lines_; }

 private:
  static int32_t s_fnCallBack(qim::Element& element, const qim::ElementCall& call, void* user,
                              qim::ElementBaseCall base);
  int32_t _fnCallBack(qim::Element& element, const qim::ElementCall& call, qim::ElementBaseCall base);
  void PlaceLines();

  qim::Ref<qim::Panel> mask_;
  qim::ImageControl* control_ = nullptr;  // borrowed
  std::vector<qim::Ref<qim::Element>> lines_;
  uint32_t horizontal_ = 0, vertical_ = 0;
};
