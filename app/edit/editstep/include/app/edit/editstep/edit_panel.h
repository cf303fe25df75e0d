// The edit step (steps 5 and 6, layouts "frame.aui" and "frame_vertical.aui"): the panorama
// handed over by the result view, framed with a border in one of twelve colours, a title in
// the lower border, a copyright line and free texts; zoom, navigator, the text and border
// overlays; and the ways on: save, full-screen preview, print, order prints, the partner
// photo service, and Done back to the result view.
//
// The border and copyright switches and the colour preset are the class's: those of the last
// edited picture apply to the next one (at start the border is on, preset 0, no copyright).
// The border widens the picture's canvas: m / 13 on three sides and 2m / 13 at the bottom
// (m the smaller side); switching it off takes the canvas back and moves the texts with it.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/edit/editstep/border_color_dlg.h"
#include "app/edit/editstep/border_imgc.h"
#include "app/edit/editstep/navigator_overlays.h"
#include "app/edit/editstep/text_imgc.h"
#include "app/shell/document/pano_data.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/result_picture_taker.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/workflow/zoom_bar.h"
#include "app/stitchui/view/navigator_panel.h"
#include "qim/button.h"
#include "qim/imgc/image_control.h"
#include "qim/text_controls.h"

// 0 while the program itself writes into the copyright box (its text-change timer stays off).
extern int32_t s_bbAllowTimer;

class CEditPanel : public CQUVQimCallbackMap, public COptionPanel, public IResultPictureTaker {
 public:
  static constexpr int32_t kMaxTexts = 10;

  static int32_t m_bBorder;
  static int32_t m_bCopyRight;
  static int32_t m_nSelectIndex;

  CEditPanel(qim::Panel* parent, const char* layoutName);
  ~CEditPanel() override;

  void RegisterCallBacks() override;
  // Element handlers: (element, event code, event data).
  virtual int32_t ButnDoneProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnPreviewProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnPrintProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnResetallProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnSaveasProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnZoomoutProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomOut(e, code); }
  virtual int32_t SrclZoomProc(qim::Element*, int32_t code, void* data) { return zoomBar_.OnSlider(code, data); }
  virtual int32_t ButnZoominProc(qim::Element* e, int32_t code, void*) { return zoomBar_.OnZoomIn(e, code); }
  virtual int32_t ButnFitinProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnFitIn(code); }
  virtual int32_t ButnZoomProc(qim::Element*, int32_t code, void*) { return zoomBar_.OnActualSize(code); }
  virtual int32_t ButnNewTextProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRemoveTextProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChkBorderProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t CataColorProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChkCopyRightProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t EditCopyRightProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnWendroProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnOrderProc(qim::Element* element, int32_t code, void* data);

  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;

  // The result view's hand-over: the panel keeps the reference it is given.
  void SetPict(qim::Picture* picture) override;
  // Sent back to the photo step: border and texts go, the picture goes back to the view,
  // which stays hidden.
  void DeleBorderAndText();
  void DropResult() override { DeleBorderAndText(); }

  // --- border, title, copyright line ---
  void DoAddBorder(int32_t on);
  void SetBorderColor(int32_t index);
  void DoAddTitle();
  void DoAddCopyRight(int32_t on);
  // Places a new copyright line (isNew 1) or a changed layer replacing the active one (0).
  void AdjustCopyrightPos(_tagTextLayerInfo* layer, int32_t isNew);
  // The first text carrying the copyright mark, -1 for none.
  int32_t GetCopyrightLayer() const;
  bool IsCopyrightActive() const;
  // A title other than the copyright line is selected and no field of the step is typed in.
  bool TitleTakesTyping() const;
  void ResetCopyrightText();
  void HighlightCopyRight();
  void FocusCopyRight();

  // --- zoom ---
  void ReCalcZoomLevel();
  void DoScroll(int32_t position);
  bool CanZoomIn() const { return zoomBar_.CanZoomIn(); }
  bool CanZoomOut() const { return zoomBar_.CanZoomOut(); }
  bool CanZoom1v1() const { return zoomBar_.CanZoom1v1(); }
  // The step's Print button is shown and enabled, with a picture to print.
  bool CanPrint() const;
  void UpdateBtnsState();
  void UpdateMainNeedSave();
  bool NeedPopMessage() const;
  // Opens the text dialog on a new text (1) or on the active one (0); `typed` replaces the
  // active text there, as keys typed over a selected text do.
  void OpenTextDialog(int32_t newText, std::u16string_view typed = {});
  // Merges border and texts, saves through the export dialog, takes them out again.
  int32_t SavePanorama();

  // --- state, for hosts and tests ---
  qim::Picture* GetPict() const { return picture_.get(); }
  qim::ImageControl* GetImgc() const { return imgc_; }
  CTextImgc* GetTextImgc() const { return textImgc_.get(); }
  CBorderImgc* GetBorderImgc() const { return borderImgc_.get(); }
  CNavigatorPanel* GetNavigator() const { return navigator_.get(); }
  CNavigatorOverlays* GetNavigatorOverlays() const { return navigatorOverlays_.get(); }
  CBorderColorDlg* GetColorPopup() const { return colorDlg_.get(); }
  CPanoramaData* GetDocument() const;
  int32_t GetSliderPos() const { return zoomBar_.GetPos(); }
  qim::ZoomDiv GetZoom() const { return zoom_; }
  bool IsSmallPicture() const { return pictFits_; }
  bool IsVertical() const { return vertical_; }
  const std::u16string& GetCopyrightPrefix() const { return copyPrefix_; }
  const std::u16string& GetCopyrightSuffix() const { return copySuffix_; }

  static qim::ZoomDiv s_mgZoom;
  static SRect32 rectImagCtl;

 private:
  static int32_t ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* panel);
  void Init();
  void UpdateNavigator();
  // DoScroll, then the control, the navigator and the buttons follow.
  void ScrollAndShow(int32_t position);
  void Refresh();
  void CloseColorPopup();
  // With the border on: a text lying on the border in a colour that does not stand out from
  // it takes the preset's text colour, so a title or copyright line made for another preset
  // does not vanish into the border. Texts wholly on the picture keep their colours.
  void KeepTextsReadableOnBorder();
  // Border and texts merged into the picture for an output, and taken out again.
  void MergeFrame();
  void UnmergeFrame();
  // The result view the picture goes back to, and its step.
  static int32_t ResultViewStep();
  IResultViewStep* ResultView() const;
  // Hands the picture back to the result view without showing it: print ordering sends the
  // user on to the photo step.
  void GiveBackPicture();

  qim::Ref<qim::Picture> picture_;
  bool vertical_ = false;
  int32_t needSaveAtHandOver_ = 0;
  int32_t editedAtHandOver_ = 0;
  bool pictFits_ = false;
  std::unique_ptr<CTextImgc> textImgc_;
  std::unique_ptr<CBorderImgc> borderImgc_;
  std::unique_ptr<CNavigatorPanel> navigator_;
  std::unique_ptr<CNavigatorOverlays> navigatorOverlays_;
  std::unique_ptr<CBorderColorDlg> colorDlg_;
  std::u16string copyPrefix_, copyMiddle_, copySuffix_;
  bool copyFirstUse_ = true;
  qim::ZoomDiv zoom_{};

  qim::ImageControl* imgc_ = nullptr;
  CZoomBar zoomBar_;
  qim::Element* fullScreen_ = nullptr;
  qim::Element* save_ = nullptr;
  qim::Element* newText_ = nullptr;
  qim::Element* removeText_ = nullptr;
  qim::Element* order_ = nullptr;
  qim::Element* swatch_ = nullptr;
  qim::EditBox* copyrightBox_ = nullptr;
  qim::CheckBox* borderCheck_ = nullptr;
  qim::CheckBox* copyrightCheck_ = nullptr;
};

// Registers the edit step's panel for steps 5 and 6, and the element kinds its layouts use.
void RegisterEditStep();
