// The print step (workflow step 7): the picture on a preview of one or several sheets, the
// layout list, the print-size slider and the print job to a printer or a PDF file.
#pragma once

#include <cstdint>
#include <memory>

#include "app/edit/print/page_layout.h"
#include "app/edit/print/page_margin_panel.h"
#include "app/edit/print/print_plugin_binder.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "app/shell/workflow/result_picture_taker.h"
#include "qim/combo_box.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"
#include "qim/scroll_bar.h"

class CBorderImgc;
class CTextImgc;

class CPrintPanel : public CQUVQimCallbackMap, public COptionPanel, public IResultPictureTaker {
 public:
  CPrintPanel(qim::Panel* parent, const char* layoutName);
  ~CPrintPanel() override;

  void RegisterCallBacks() override;
  // Prepares the page format for a picture (portrait when non-zero); 1, also without the
  // plug-in, whose absence the step tells in its status line and on Print and Page Setup.
  int32_t SetupPrinter(int32_t portrait);
  // Takes a reference to the picture and builds its layouts.
  void SetPrintPic(qim::Picture* picture);
  void SetPict(qim::Picture* picture) override { SetPrintPic(picture); }
  // The step Back goes to: 3 or 4 (the result view, which gets the picture back), 5 or 6.
  void SetReturnStep(int32_t step) { returnStep_ = step; }
  int32_t GetReturnStep() const { return returnStep_; }
  // Ends the sheet lines, gives the picture back to the result view when it came from there
  // and lets it go.
  void FreeResult();
  void DropResult() override { FreeResult(); }
  // The export dialog for the picture with its border and texts; 1 when it was saved.
  int32_t SavePanorama();
  // The picture with its border and texts to the product setting of print ordering.
  void OrderPrint();

  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;

  bool CanZoomIn() const;
  bool CanZoomOut() const;
  void DoZoomIn();
  void DoZoomOut();

  int32_t CombLayoutProc(qim::Element* element, int32_t code, void* data);
  int32_t ScrlScaleProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnPrintSetupProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnPrintProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnCancelProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnOrderProc(qim::Element* element, int32_t code, void* data);

  // For tests and the shell.
  CPrintPlugin& Printer() { return printer_; }
  const app::edit::print::PageLayoutTable& Layouts() const { return layouts_; }
  app::edit::print::PageLayout CurrentLayout() const { return layout_; }
  int32_t CurrentDpi() const;
  qim::Picture* GetPrintPic() const { return picture_.get(); }
  const CPageMarginPanel& Margins() const { return *margins_; }
  CTextImgc& TextOverlay() { return *textImgc_; }
  CBorderImgc& BorderOverlay() { return *borderImgc_; }

 private:
  void Init();
  void ReadPageFormat();
  // The string that says why nothing can be printed (no plug-in, or one that made no
  // instance); 0 when printing is possible.
  int32_t NoPrintingReason() const;
  // Says so in a box when nothing can be printed; true then.
  bool TellNoPrinting() const;
  void SetPrinterAndPaperName();
  void InsertPageLayoutToComb();
  void ChangePageLayout(int32_t index);
  void SetDpiAndInch(int32_t dpi);
  void ResizePaper();
  void ZoomPict(int32_t dpi);
  void MoveSlider(int32_t position);
  app::edit::print::PageGeometry Geometry() const;
  static int32_t ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t word, void* data, void* user);

  CPrintPlugin printer_;
  qim::ImageControl* imgc_ = nullptr;
  qim::Ref<qim::Picture> picture_;
  qim::Panel* workSpace_ = nullptr;
  qim::Panel* paper_ = nullptr;
  qim::Slider* slider_ = nullptr;
  qim::ComboBox* layoutList_ = nullptr;
  int32_t hRes_ = 72, vRes_ = 72, pageWidth_ = 0, pageHeight_ = 0;
  app::edit::print::LayoutLimits limits_;
  app::edit::print::PageLayoutTable layouts_;
  app::edit::print::PageLayout layout_;
  app::edit::print::DpiRange range_;
  int32_t paperWidth_ = 0;  // of the paper panel as last placed
  int32_t returnStep_ = 3;
  std::unique_ptr<CPageMarginPanel> margins_ = std::make_unique<CPageMarginPanel>();
  std::unique_ptr<CTextImgc> textImgc_;
  std::unique_ptr<CBorderImgc> borderImgc_;
};

// Registers the print step's panel and the shell's printer set-up.
void RegisterPrintStep();
