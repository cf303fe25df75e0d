// The result view (steps 3 and 4, layouts "step3.aui" and "step3_vertical.aui"): a finished
// panorama in "imgc_imagcontrol" with a zoom slider (0 fit, 1000 actual size, 2000 double
// size), zoom buttons, a navigator, the crop marquee, and the ways on: save, print, edit,
// ordering, the partner photo service, start over and back.
//
// The result is kept as "Result.BMP" in the process's temporary-items folder, held open from
// its arrival until Start over, Back, another panorama or the panel's end; the manual seam
// step parks the view's picture as "~17#!@QUqgl.KJN" there.
//
// Zoom: see slider_zoom.h; a zoom step that would leave the slider's range is not taken. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/workflow/zoom_bar.h"
#include "app/stitchui/view/navigator_panel.h"
#include "app/stitchui/view/panel_crop.h"
#include "qim/button.h"
#include "qim/imgc/image_control.h"
#include "qim/window/popup.h"

class CViewPanoramaPanel : public CQUVQimCallbackMap, public COptionPanel, public IResultViewStep {
 public:
  CViewPanoramaPanel(qim::Panel* parent, const char* layout);
  ~CViewPanoramaPanel() override;

  void RegisterCallBacks() override;
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;

  // Element handlers: (element, event code, event data).
  virtual int32_t ChckCropProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnZoomoutProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomOut(e, code); }
  virtual int32_t SrclZoomProc(qim::Element*, int32_t code, void* data) { return zoomBar_.OnSlider(code, data); }
  virtual int32_t ButnZoominProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomIn(e, code); }
  virtual int32_t ButnFitinProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnFitIn(code); }
  virtual int32_t ButnZoomProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnActualSize(code); }
  virtual int32_t ButnFullScrProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnEditProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnManualProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnSaveProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnPrintProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnStartOverProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnBackProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRestoreProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnWendroProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnOrderProc(qim::Element* element, int32_t code, void* data);

  // --- the entry calls (see EnterResultView) ---
  int32_t ShowResult(const ResultArrival& arrival) override;
  // Store the result as the result file, held open; message 182 when it cannot be written.
  int32_t WriteToOrgFile(DIBHandle dib);
  int32_t WriteToOrgFile(qim::Picture* picture);
  // Parks the view's picture while the manual seam step runs (SetStitchPict(0) brings it back).
  int32_t WriteToTmpFile(qim::Picture* picture);
  // Sets the crop rectangle and the one Restore goes back to.
  void SetCropRect(const SRect32& rect);
  // Message 4 when the picture cannot be read.
  int32_t SetStitchPict(int32_t fromResultFile) override;
  void SetCanBack(int32_t canBack);
  void SetNeedSave(int32_t needSave) { needSave_ = needSave; }
  void UpdateMainNeedSave();
  // The person changed the result: unsaved, and asked about before it is dropped.
  void MarkEdited();

  // The picture the outputs use: with the crop marquee on, a picture of the crop that shares
  // the view picture's layers; else the view picture with a reference of its own. FreeResultPict
  // undoes exactly that. Null without a picture.
  qim::Picture* GetResultPict();
  void FreeResultPict(qim::Picture* picture) override;

  // --- zoom ---
  void ReCalcZoomLevel();
  void DoScroll(int32_t position);
  bool CanZoomIn() const { return zoomBar_.CanZoomIn(); }
  bool CanZoomOut() const { return zoomBar_.CanZoomOut(); }
  bool CanZoom1v1() const { return zoomBar_.CanZoom1v1(); }
  void UpdateBtnsState();

  // --- crop ---
  void BeginCrop(int32_t force);
  void EndCrop();

  // Drops the result as Start over does, without asking: a pending turn is applied first,
  // crop and zoom are reset, the pictures and the result file go, nothing is left unsaved.
  void ClearForNewResult() override;

  // Save through the export dialog; the second stage's result (0 when cancelled).
  int32_t SavePanorama() override;
  // Asks for a panorama file and shows it (the menu's open command).
  void OpenPanorama();

  // --- straighten and brightness modes (straighten_mode.cpp, brightness_mode.cpp) ---
  // Straightening turns the picture by index x 0.1 degrees clockwise (-100..100) about its
  // centre, keeping its size; while the angle is chosen, a reduced preview (longer side at most
  // 1024) is shown turned, with the reference-line grid over it. Brightness mode previews the
  // image control's brightness tool. Each mode has a check box ("chck", "chck1") with a pop-up
  // under it; while one runs the crop marquee is put away and the other outputs are disabled.
  static constexpr int32_t kStraightenLimit = 100;
  static constexpr int32_t kPreviewSide = 1024;
  virtual int32_t ChckStraightProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChckBrightenProc(qim::Element* element, int32_t code, void* data);
  void BeginStraighten();
  // Applies the turn (1) or drops it (0); a pending turn is applied before the picture is used
  // elsewhere. When the turn cannot be made the picture stays as it was (message 4).
  void EndStraighten(int32_t apply);
  void BeginBrighten();
  void EndBrighten(int32_t apply);
  // A new picture of `picture` turned by the current index and scaled, exactly
  // (int)(w sx + 0.5) x (int)(h sy + 0.5) and centred on the turned picture; null for no
  // picture, an index out of range or a failed turn.
  qim::Picture* DoStraighten(qim::Picture* picture, double scaleX, double scaleY, int32_t releaseSource);
  // `picture` turned by the current index at its own size, flattened; null when that fails.
  qim::Ref<qim::Picture> Turned(qim::Picture* picture);
  // The view's picture turned by each of `turns` in order, as Apply did them; false (the picture
  // as far as it got) when a turn fails.
  bool TurnAgain(const std::vector<int32_t>& turns);
  void DoFitInStraighten();
  // The reference-line tile repeated over the picture as a top layer (white transparent).
  void AddRefLineLayer(qim::Picture* picture);
  void UpdateStraightenUI();
  void DoBrightnessContrast(int32_t preview);
  int32_t PopupStraightenUIProc(qim::Element* element, int32_t code, void* data);
  int32_t PopupBrightenUIProc(qim::Element* element, int32_t code, void* data);
  int32_t BtnStraightenReduceProc(qim::Element* element, int32_t code, void* data);
  int32_t BtnStraightenAddProc(qim::Element* element, int32_t code, void* data);
  int32_t HScrlStraightenProc(qim::Element* element, int32_t code, void* data);
  int32_t BtnStraightenApplyProc(qim::Element* element, int32_t code, void* data);
  int32_t BtnStraightenCancelProc(qim::Element* element, int32_t code, void* data);
  int32_t SrclBrightenProc(qim::Element* element, int32_t code, void* data);
  int32_t SrclContrastProc(qim::Element* element, int32_t code, void* data);
  bool IsStraightening() const { return straightenMode_ != 0; }
  bool IsBrightening() const { return brightenMode_ != 0; }
  int32_t GetStraightenIndex() const { return straightenIndex_; }
  const std::vector<int32_t>& GetAppliedTurns() const { return appliedTurns_; }
  qim::Picture* GetStraightenPreview() const { return straightenPreview_.get(); }
  qim::Picture* GetStraightenSource() const { return straightenSource_.get(); }
  qim::Panel* GetStraightenPopup() const { return straightenPopup_; }
  qim::Panel* GetBrightenPopup() const { return brightenPopup_; }
  int32_t GetBrightness() const { return brightness_; }
  int32_t GetContrast() const { return contrast_; }

  // --- state, for the hosts and tests ---
  qim::Picture* GetCurrentPict() const { return picture_.get(); }
  qim::ImageControl* GetImgc() const { return imgc_; }
  CNavigatorPanel* GetNavigator() const { return navigator_.get(); }
  CPanelCrop& GetCropTool() { return crop_; }
  int32_t IsCropMode() const { return cropMode_; }
  const SRect32& GetCropRect() const { return cropRect_; }
  const SRect32& GetAutoCropRect() const { return autoCropRect_; }
  int32_t GetNeedSave() const { return needSave_; }
  int32_t GetCanBack() const { return canBack_; }
  int32_t GetSliderPos() const { return zoomBar_.GetPos(); }
  qim::ZoomDiv GetZoom() const { return zoom_; }
  bool IsSmallPicture() const { return smallPicture_; }
  const std::string& GetResultFilePath() const { return resultPath_; }
  bool IsResultFileOpen() const { return resultFd_ >= 0; }

  // The fit zoom and the control's rectangle at the last recalculation.
  static qim::ZoomDiv s_mgZoom;
  static SRect32 rectImagCtl;

 private:
  static int32_t ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* panel);
  static void OnUpdateFromNavigator(void* panel);
  void UpdateFromNavigator();
  void UpdateNavigator();
  void StepZoom(int32_t step);
  // DoScroll, then the control, the navigator and the buttons follow.
  void ScrollAndShow(int32_t position);
  void FreePicts(int32_t deleteResultFile);
  // Makes `picture` the view's picture: as a new result (1: crop marquee from the result's crop,
  // zoom to fit) or as the parked picture coming back (0: zoom and crop kept).
  void ShowPicture(qim::Ref<qim::Picture> picture, int32_t asResult);
  // A stitch's result: shown from the engine's pixels, then written as the result file.
  int32_t ShowEngineResult(const ResultArrival& arrival);
  // A re-stitched result takes the turns applied to the one before and the person's own crop
  // (empty: none), and Restore's state from before it came.
  void KeepEdits(const std::vector<int32_t>& turns, const SRect32& ownCrop, int32_t restore);
  void CloseFile(int32_t& fd, bool remove, const std::string& path);
  int32_t WriteFile(qim::Picture* picture, std::string& path, int32_t& fd, const char* name);
  // Message 168 when there are unsaved changes; false when the action must stop.
  bool AskSave();
  // The fit taken again for the control's size, the slider kept, and the picture redrawn.
  void Refit();
  void Refresh();
  void Init();

  CZoomBar zoomBar_;
  qim::ImageControl* imgc_ = nullptr;
  qim::Ref<qim::Picture> picture_;
  qim::Element* startOver_ = nullptr;
  qim::Element* back_ = nullptr;
  qim::Element* restore_ = nullptr;
  qim::Element* fullScreen_ = nullptr;
  qim::Element* save_ = nullptr;
  qim::Element* print_ = nullptr;
  qim::Element* edit_ = nullptr;
  qim::Element* manual_ = nullptr;
  qim::CheckBox* cropCheck_ = nullptr;
  qim::Element* order_ = nullptr;
  qim::Element* partner_ = nullptr;
  CPanelCrop crop_;
  int32_t cropMode_ = 0;
  SRect32 cropRect_{};
  SRect32 autoCropRect_{};
  std::unique_ptr<CNavigatorPanel> navigator_;
  bool smallPicture_ = false;
  int32_t needSave_ = 0;
  std::string resultPath_;
  int32_t resultFd_ = -1;
  std::string tempPath_;
  int32_t tempFd_ = -1;
  int32_t canBack_ = 0;
  int32_t restoreFlag_ = 1;
  qim::ZoomDiv zoom_{};
  // What GetResultPict handed out: a crop sharing the layers, and its rectangle.
  qim::Picture* sharedCrop_ = nullptr;
  SRect32 sharedRect_{};
  // Straighten and brightness modes.
  void StepStraighten(qim::Element* button, int32_t code, int32_t step);
  void SetStraightenIndex(int32_t index);
  // Fit, buttons, and the marquee put away (remembered for the mode's end).
  void PrepareForMode();
  // The mode's pop-up layout under its box; the surface is kept in popupSurface_.
  qim::Panel* OpenModePopup(qim::Element* box, const char* layout);
  void PreviewAdjustment(int32_t& value, int32_t position);
  // Crop mode back when it was on before, and the ready text.
  void ModeEnded();
  qim::Ref<qim::Picture> straightenSource_;
  qim::Ref<qim::Picture> straightenPreview_;
  qim::Ref<qim::Picture> straightenShown_;
  qim::Ref<qim::Picture> refLine_;
  qim::Panel* straightenPopup_ = nullptr;
  qim::Panel* brightenPopup_ = nullptr;
  qim::PopupSurface* popupSurface_ = nullptr;
  SIZE popupSize_{};
  int32_t straightenIndex_ = 0;
  int32_t straightenMode_ = 0;
  // The turns applied to the result since it arrived, in order: a re-stitched result from the
  // manual seam step gets them again.
  std::vector<int32_t> appliedTurns_;
  int32_t brightness_ = 0;
  int32_t contrast_ = 0;
  int32_t brightenMode_ = 0;
  int32_t cropBeforeMode_ = 0;
  qim::CheckBox* straightenCheck_ = nullptr;
  qim::CheckBox* brightenCheck_ = nullptr;
};
