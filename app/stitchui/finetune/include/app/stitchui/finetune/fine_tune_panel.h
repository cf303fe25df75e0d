// The fine-tune step (steps 11 and 12, layouts "adjust.aui" with the two photos side by side and
// "adjust_vertical.aui" with one above the other): re-aligns one pair of neighbouring photos by
// three point pairs. Each photo shows three numbered markers; the user drags a marker onto the
// same scene feature as its partner on the other photo, may let the engine find a partner (auto
// match), and presses Done, which re-stitches through the manual seam step that opened this one.
//
// Before a re-stitch three points on one line (message 221) and triangles whose sides differ by
// more than 200 pixels (message 228) are refused. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/fine_tune_host.h"
#include "app/shell/workflow/fine_tune_step.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/zoom_bar.h"
#include "app/stitchui/finetune/fine_tune_point.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

// Auto match of one marker: the engine looks for the source point (on the pair's second photo)
// in the target photo near the target point. Points are bottom-up. The source is kept 4 pixels
// inside its photo for the engine's 9 x 9 patch, and the clamping is taken back from the match.
// The target marker's new top-down point, or nothing when the engine found nothing, left the
// target as it was, or matched outside the target photo.
using AutoMatcher = std::function<bool(POINT& source, POINT& target)>;
std::optional<POINT> AutoMatchMarker(POINT source, SIZE sourceSize, POINT target, SIZE targetSize,
                                     const AutoMatcher& match);

class CFineTunePanel : public CQUVQimCallbackMap, public COptionPanel, public IFineTuneStep {
 public:
  CFineTunePanel(qim::Panel* parent, const char* layout);
  ~CFineTunePanel() override;

  void RegisterCallBacks() override;
  virtual int32_t ButnDoneProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnCancelProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnZoomoutProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomOut(e, code); }
  virtual int32_t SrclZoomProc(qim::Element*, int32_t code, void* data) { return zoomBar_.OnSlider(code, data); }
  virtual int32_t ButnZoominProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomIn(e, code); }
  virtual int32_t ButnFitinProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnFitIn(code); }
  virtual int32_t ButnZoomProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnActualSize(code); }
  virtual int32_t ButnAutoMatchProc(qim::Element* element, int32_t code, void* data);
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;

  // --- from the manual seam step ---
  void SetCell(POINT cell) override { cell_ = cell; }
  int32_t SetPict(qim::Picture* photo1, qim::Picture* photo2) override;
  void Set3Point(const POINT pairs[6]) override;
  int32_t SavePanorama();

  // --- zoom ---
  void ReCalcZoomLevel();
  void DoScroll(int32_t position);
  bool CanZoomIn() const { return imgc1_ && zoomBar_.CanZoomIn(); }
  bool CanZoomOut() const { return imgc1_ && zoomBar_.CanZoomOut(); }
  bool CanZoom1v1() const { return imgc1_ && zoomBar_.CanZoom1v1(); }
  void UpdateBtnsState();
  // Shows only the auto-match button of point k (1 to 3).
  void ShowBtnAutoMatch(int32_t k);

  // --- state, for the hosts and tests ---
  CFineTunePoint* GetMarkers(int32_t side) const { return side == 1 ? marks1_.get() : marks2_.get(); }
  qim::ImageControl* GetImgc(int32_t side) const { return side == 1 ? imgc1_ : imgc2_; }
  qim::Picture* GetPict(int32_t side) const { return side == 1 ? photo1_.get() : photo2_.get(); }
  const POINT* GetPairs() const { return pairs_; }
  POINT GetCell() const { return cell_; }
  int32_t GetActiveSide() const { return activeSide_; }
  int32_t IsHorizontal() const { return horizontal_; }
  int32_t GetSliderPos() const { return zoomBar_.GetPos(); }
  static qim::ZoomDiv s_mgZoom;

 protected:
  virtual void ShowMessage(int32_t id, uint32_t style);

 private:
  static int32_t ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* panel);
  void Init();
  void Invalidate();
  // DoScroll, then the photos and the buttons follow.
  void ScrollAndShow(int32_t position);
  void LayOut();
  // The photos share "cata_photos" evenly, side by side or one above the other.
  void SplitPhotoArea();
  int32_t ManualStep() const;
  IFineTuneHost* Host() const;
  // Offers a window point to a marker overlay, made relative to its control; true when taken.
  bool Offer(CFineTunePoint* marks, POINT window, int32_t (CFineTunePoint::*handler)(unsigned int, long));

  qim::ImageControl* imgc1_ = nullptr;
  qim::Ref<qim::Picture> photo1_;
  qim::ImageControl* imgc2_ = nullptr;
  qim::Ref<qim::Picture> photo2_;
  CZoomBar zoomBar_;
  qim::Element* back_ = nullptr;
  qim::Element* autoMatch_[3] = {nullptr, nullptr, nullptr};
  bool fits_ = false;
  int32_t horizontal_ = 0;
  std::unique_ptr<CFineTunePoint> marks1_;
  std::unique_ptr<CFineTunePoint> marks2_;
  int32_t activeSide_ = 1;
  POINT pairs_[6]{};
  POINT cell_{};
};

// The fine-tune step's panels for steps 11 and 12.
void RegisterFineTuneStep();
