// The document's border over a picture: a transparent image control laid over the picture's
// control holds one layer of the border colour whose mask covers the four bands, drawn at the
// view's zoom and scroll position. Switched off, the control is hidden, not cleared.
//
// Picture to view: truncate(x x numerator / denominator) - origin, in floating point. Each
// band reaches one view pixel further on its sides (the top and bottom bands on all four),
// so no seam of the picture shows between band and picture. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/shell/document/pano_data.h"
#include "app/shell/layers/layer_builders.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

class CBorderImgc : public CPanoDataObserver {
 public:
  CBorderImgc() = default;
  ~CBorderImgc() override;
  CBorderImgc(const CBorderImgc&) = delete;
  CBorderImgc& operator=(const CBorderImgc&) = delete;

  void OnBorderEnable() override;
  void OnBorderColorMod() override;

  // Forgets the old control's picture and the source picture; the new control draws only.
  virtual void SetImgc(qim::ImageControl* control);
  virtual qim::ImageControl* GetImgc() const { return control_; }
  // The picture whose border is drawn (a reference is held; null allowed).
  virtual void SetPictOrg(qim::Picture* picture);
  virtual qim::Picture* GetPictOrg() const { return source_.get(); }
  // The control the overlay lies over; without one its own control gives the size.
  virtual void SetImgcOrg(qim::ImageControl* control) { followed_ = control; }
  // When the value changes: stored, rebuilt and refreshed.
  virtual void SetOrg(int32_t x, int32_t y);
  virtual void SetZoom(int32_t numerator, int32_t denominator);
  virtual void ReBuild();
  virtual void OnImgcSizeChanged();

  // The four bands (top, bottom, left, right) in view pixels, cut to `clip`.
  std::array<_QIMRECT, 4> GetBandRects(const _QIMRECT& clip) const;
  // The border layer over `clip`; null without a document or source picture.
  qim::Layer* CreateLayer(const _QIMRECT& clip) const;
  void PtPict2View(qim::Point* points, int32_t count) const;

 private:
  CPanoramaData* Document() const { return static_cast<CPanoramaData*>(GetSubject()); }
  // The overlay picture's size: what the view shows of the source picture (the control
  // centres a smaller picture, so the overlay's must match it).
  qim::Size OverlaySize() const;
  void Refresh();
  void ClearControl();

  qim::ImageControl* control_ = nullptr;   // borrowed
  qim::ImageControl* followed_ = nullptr;  // borrowed
  qim::Ref<qim::Picture> source_;
  qim::Point origin_{};
  int32_t numerator_ = 1, denominator_ = 1;
};
