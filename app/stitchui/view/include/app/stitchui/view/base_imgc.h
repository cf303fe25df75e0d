// The base of the overlays drawn over a photo in an image control (seam marks, fine-tune
// markers, the text overlay): a second image control laid over the photo's control shows a
// picture of layers, one per drawn item, kept unscaled at the control's top-left.
//
// Picture coordinates are pixels of the photo; view coordinates are pixels of the overlay
// control (and of its picture). Conversions add one half and truncate toward zero, also for
// negative values (-1.2 gives -1, -0.7 gives 0), so a point converted there and back may move
// by one pixel. The zoom terms are positive. Main thread only.
#pragma once

#include <cstdint>

#include "qim/imgc/image_control.h"

struct _QIMPOINT {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const _QIMPOINT&, const _QIMPOINT&) = default;
};

class CBaseImgc {
 public:
  CBaseImgc() = default;
  // Empties the overlay.
  virtual ~CBaseImgc();
  CBaseImgc(const CBaseImgc&) = delete;
  CBaseImgc& operator=(const CBaseImgc&) = delete;

  // `point` carries the address of a _QIMPOINT in view coordinates; non-zero when handled.
  virtual int32_t OnLButtonDown(unsigned int flags, long point) = 0;
  virtual int32_t OnLButtonUp(unsigned int flags, long point) = 0;
  virtual int32_t OnMouseMove(unsigned int flags, long point) = 0;

  // The 1-based position of the topmost overlay layer holding the point, 0 for none.
  virtual int32_t HitTest(_QIMPOINT point);
  // Layers of the overlay picture; 0 without a control or picture.
  virtual int32_t GetLyrCount();
  // Empties the old overlay control, then prepares the new one for drawing only: no fit,
  // transparent and input-free, disabled (the owning panel routes the mouse to the overlay).
  virtual void SetImgc(qim::ImageControl* control);
  virtual qim::ImageControl* GetImgc() { return overlay_; }
  // The control showing the photo; nothing else is done with it here.
  virtual void SetImgcOrg(qim::ImageControl* control) { underlying_ = control; }
  virtual qim::ImageControl* GetImgcOrg() { return underlying_; }
  // Store the value; 1 when it differs from the stored one, 0 when it is the same.
  virtual int32_t SetOrg(_QIMPOINT origin);
  virtual int32_t SetZoom(int32_t numerator, int32_t denominator);

  // In place; a null array or a count below 1 does nothing.
  void PtPict2View(_QIMPOINT* points, int32_t count) const;
  void PtView2Pict(_QIMPOINT* points, int32_t count) const;
  // Releases the overlay's picture and shows none; nothing without an overlay control.
  void Clear();

  _QIMPOINT GetOrg() const { return origin_; }
  int32_t GetZoomNumerator() const { return zoomNumerator_; }
  int32_t GetZoomDenominator() const { return zoomDenominator_; }

 private:
  qim::ImageControl* overlay_ = nullptr;     // borrowed
  qim::ImageControl* underlying_ = nullptr;  // borrowed
  _QIMPOINT origin_{};
  int32_t zoomNumerator_ = 1;
  int32_t zoomDenominator_ = 1;
};
