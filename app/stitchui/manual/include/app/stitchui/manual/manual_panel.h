// The manual seam step (steps 9 and 10, layouts "finetune.aui" and "finetune_vertical.aui"):
// the whole uncropped panorama with the overlaps of neighbouring photos drawn over it, in one
// of two modes of the radio group "radg":
// - overlap mode: the overlaps are outlined, the rest dimmed; a click in one opens the
//   fine-tune step for that pair of photos;
// - seam mode (not for tile grids): each overlap's seam with its control points; a click adds
//   a point the seam must pass through, a drag moves one, a Control-click removes one, and the
//   engine re-routes and re-blends that seam at once. Restore removes every point.
// Done hands the edited panorama to the result view as a new result; Cancel brings back the
// view's own picture after a question.
//
// Main thread only. The engine's result DIB made by re-routing and fine-tuning is released
// when the step is left.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/fine_tune_host.h"
#include "app/shell/workflow/image_info.h"
#include "app/shell/workflow/manual_seam_step.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/zoom_bar.h"
#include "app/stitchui/manual/overlap_mapping.h"
#include "app/stitchui/manual/owner_draw_ctrl.h"
#include "app/stitchui/view/navigator_panel.h"
#include "qim/button.h"
#include "qim/imgc/image_control.h"
#include "tessaro/tessaro.h"

class CManualPanel : public CQUVQimCallbackMap, public COptionPanel, public IFineTuneHost, public IManualSeamStep {
 public:
  CManualPanel(qim::Panel* parent, const char* layout);
  ~CManualPanel() override;

  void RegisterCallBacks() override;
  virtual int32_t ButnDoneProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnCancelProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRestoreProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnZoomoutProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomOut(e, code); }
  virtual int32_t SrclZoomProc(qim::Element*, int32_t code, void* data) { return zoomBar_.OnSlider(code, data); }
  virtual int32_t ButnZoominProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomIn(e, code); }
  virtual int32_t ButnFitinProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnFitIn(code); }
  virtual int32_t ButnZoomProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnActualSize(code); }
  virtual int32_t RadGroupSetting(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChckShowLineProc(qim::Element* element, int32_t code, void* data);
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;

  // --- entry from the result view, in this order ---
  void EnterFromView(qim::Picture* picture, int32_t needSave) override;
  int32_t SetPict(qim::Picture* picture);
  // The engine's rectangles (rows counted from the bottom) become top-down ones.
  void SetOverlapRects(const tagRECT* rectangles, int32_t count);
  void SetPaths(unsigned short** paths, long count);
  void RestoreBlendLineCtrlPt();
  void SaveBlendLineCtrlPt();

  // --- the fine-tune step's calls ---
  void SetAlignPoint(const POINT pairs[6]) override;
  int32_t FineTune() override;
  int32_t SavePanorama() override;

  // --- editing ---
  // The first overlap holding the point, -1 for none.
  int32_t PtInOverlapRects(_QIMPOINT point) const;
  // Re-routes the current overlap's seam through its points and copies the re-blended overlap
  // into the picture; 1 when done.
  int32_t AdjustPathAndShow(int32_t afterDelete);
  // Removes every control point and lets the engine route those seams freely again.
  void ClearCtrPtAndShow();
  void GotoFineTunePanel();
  int32_t IsPtInValidArea(_QIMPOINT point, int32_t index, int32_t add);
  void SetCurrentOverlap(int32_t overlap);
  // Leaving this step never asks to save: its edits go to the result view first.
  int32_t NeedPopMessage() const { return 0; }
  // The image control's hover cursor again, for a mouse that lies in the control, in no overlap
  // and not over the shown navigator (a zoom by key changes what the hand may do).
  void SetAccCursor();

  // --- zoom ---
  void ReCalcZoomLevel();
  void DoScroll(int32_t position);
  bool CanZoomIn() const { return imgc_ && zoomBar_.CanZoomIn(); }
  bool CanZoomOut() const { return imgc_ && zoomBar_.CanZoomOut(); }
  bool CanZoom1v1() const { return imgc_ && zoomBar_.CanZoom1v1(); }
  void UpdateBtnsState();

  // --- state, for the hosts and tests ---
  qim::Picture* GetPict() const { return picture_.get(); }
  qim::ImageControl* GetImgc() const { return imgc_; }
  COwnerDrawCtrl* GetOverlay() const { return overlay_.get(); }
  CNavigatorPanel* GetNavigator() const { return navigator_.get(); }
  const std::vector<SRect32>& GetOverlapRects() const { return rects_; }
  const std::vector<int32_t>& GetPairFlags() const { return pairFlags_; }
  int32_t GetCurrentOverlap() const { return current_; }
  int32_t GetMode() const { return mode_; }
  int32_t IsShowLines() const { return showLines_; }
  int32_t IsChanged() const { return changed_; }
  int32_t IsHorizontal() const { return horizontal_; }
  const POINT* GetAlignPoint() const { return alignPoints_; }
  int32_t GetSliderPos() const { return zoomBar_.GetPos(); }
  // Picture point of a window point inside the image control.
  _QIMPOINT WindowToPict(POINT window) const;

  static qim::ZoomDiv s_mgZoom;
  static POINT mouseDownPt;

 protected:
  // The question before edits are dropped; tests answer it.
  virtual int32_t AskDiscard();

 private:
  static int32_t ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* panel);
  void UpdateNavigator();
  // DoScroll, then the control, the navigator and the buttons follow.
  void ScrollAndShow(int32_t position);
  void Init();
  void Refresh();
  void ShowInstructionText(int32_t mode);
  void SetStatusText(int32_t id);
  void BackToOverlapMode();
  void FreeThisPanelMem();
  int32_t ResultStep() const;
  OverlapPair CurrentPair() const;
  // Copies the current overlap of the engine's result into the picture's base layer.
  void CopyOverlapFromResult(DIBHandle result, int32_t overlap);
  unsigned short** SeamPathOf(int32_t overlap) const;
  // The engine's seams as they were on entry, put back by Cancel: a seam edit rewrites the
  // engine's own path, and the next visit would start from the dropped edit.
  void KeepEntrySeams();
  void PutBackEntrySeams();
  // Mouse messages: true when the panel took it.
  bool OnMouseDown(POINT window);
  bool OnControlMouseDown(POINT window);
  bool OnMouseUp(POINT window);
  bool OnMouseMove(POINT window);
  bool InImageControl(POINT window) const;
  bool InVisibleNavigator(POINT window) const;
  void StartDrag(_QIMPOINT point);

  qim::ImageControl* imgc_ = nullptr;
  qim::Ref<qim::Picture> picture_;
  CZoomBar zoomBar_;
  std::unique_ptr<CNavigatorPanel> navigator_;
  qim::Element* back_ = nullptr;
  qim::Element* restore_ = nullptr;
  qim::Element* seamRadio_ = nullptr;
  bool fits_ = false;
  int32_t horizontal_ = 0;
  std::vector<SRect32> rects_;
  std::vector<int32_t> pairFlags_;
  // Each seam path whole: its first value counts the array.
  std::vector<std::vector<unsigned short>> entrySeams_;
  int32_t current_ = 0;
  std::vector<_tagImageInfo*> photos_;
  POINT alignPoints_[6]{};
  std::unique_ptr<COwnerDrawCtrl> overlay_;
  int32_t mode_ = 0;
  int32_t dragging_ = 0;
  int32_t savedNeedSave_ = 0;
  int32_t changed_ = 0;
  int32_t showLines_ = 1;
};

// The manual seam and fine-tune steps (9 to 12) in the workflow's step table.
void RegisterManualStep();
