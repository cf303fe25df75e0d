/*
 * Runs the print step: it previews a picture on a grid of sheets, lets the user choose the grid
 * and print size, and starts page setup, printing, saving or ordering. Changes flow one way: page
 * format and picture give Geometry, then limits_ and layouts_, the chosen layout gives range_, and
 * the resolution sets the size text and preview zoom. The slider holds the resolution negated, so
 * a higher position is a larger print. SetupPrinter must read the page format before SetPrintPic
 * lays out the picture. The panel holds a reference to that picture until FreeResult gives it up.
 */
#include "app/edit/print/print_panel.h"

#include "app/edit/print/print_dialogs.h"
#include "app/edit/print/print_job.h"
#include "app/edit/print/print_progress.h"

#include <cstdio>
#include <string>

#include "app/edit/editstep/border_imgc.h"
#include "app/edit/editstep/frame_overlays.h"
#include "app/edit/editstep/framed_picture.h"
#include "app/edit/editstep/text_imgc.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/workflow/step_panels.h"
#include "app/shell/workflow/step_picture.h"
#include "platform/mac/bundle.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/imgc/tools.h"
#include "qim/pc/utf.h"
#include "qim/text_controls.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/window_events.h"

using namespace app::edit::print;
using namespace platform::mac;

namespace {

using namespace panel_support;

// These are keys into the program's string resources, so a value cannot be changed here alone.
enum StringId : int32_t {
  kStrReady = 17,
  kStrCentimetres = 0x1F,
  kStrInches = 0x23,
  kStrPrinting = 0x27,
  kStrNoPrinter = 0xBA,
  kStrNoPrintPlugIn = 1204,
  kStrPrintPlugInIdle = 1205,
};

constexpr int32_t kCmdPageSetup = 15, kCmdPrint = 16, kCmdZoomIn = 18, kCmdZoomOut = 19;
constexpr int32_t kOrderFromPrint = 3;

void SetStatus(int32_t id) {
  if (g_pMainFrame) g_pMainFrame->SetStatusText(ResString(id).c_str(), 0);
}

CPanoramaData* Document() {
  return g_pMainFrame ? g_pMainFrame->GetPanoData() : nullptr;
}

// A null root or a name the layout lacks is passed over without an error.
void ShowText(qim::Panel* root, const char* name, const std::u16string& text) {
  if (qim::Element* element = root ? root->Find(name, true) : nullptr) {
    element->SetText(text);
    element->SetTip(text);
  }
}

// What the job asks of the program: the root panel, the progress in the status bar, and the
// document's border and text merged into the picture while the pages are drawn.
class PanelJobHost final : public PrintProgressHost {
 public:
  // The picture is borrowed; the panel's picture_ keeps it alive while the job runs.
  explicit PanelJobHost(qim::Picture* picture) : picture_(picture) {}
  // The root panel is disabled before anything else, so its controls cannot change the layout or
  // start a second job during the print. End undoes these steps in reverse order.
  void Begin() override {
    if (g_pMainFrame && g_pMainFrame->GetRootPanel()) g_pMainFrame->GetRootPanel()->Enable(false);
    SetStatus(kStrPrinting);
    PrintProgressHost::Begin();
  }
  void End() override {
    PrintProgressHost::End();
    SetStatus(kStrReady);
    if (g_pMainFrame && g_pMainFrame->GetRootPanel()) g_pMainFrame->GetRootPanel()->Enable(true);
  }
  // The merge alters the picture the panel goes on showing and saving, so it must be undone after
  // the pages are drawn.
  void MergeLayers() override { MergeFrameInto(picture_); }
  void RemoveMergedLayers() override { UnmergeFrameFrom(picture_); }
  void ShowError(int32_t message) override { QMessageBox(message, kMbIconError); }
  // RunPrintJob passes an empty name when the output went to a printer; with no file to name, the
  // general print message is shown.
  void ShowWriteError(const std::string& file, int32_t errorCode) override {
    if (file.empty())
      QMessageBox(kMsgPrintFailed, kMbIconError);
    else
      ShowWriteFailure(kStringPdfNotWritten, file, errorCode);
  }

 private:
  qim::Picture* picture_;
};

}  // namespace

CPrintPanel::CPrintPanel(qim::Panel* parent, const char* layoutName) : COptionPanel(parent, layoutName) {
  InitCallBack(GetPanel());
  Init();
}

CPrintPanel::~CPrintPanel() {
  // A panel still active at shut-down leaves the document without its observers.
  if (CPanoramaData* document = Document()) {
    borderImgc_->StopObserveSubject(document);
    textImgc_->StopObserveSubject(document);
  }
  margins_->UnInit();
  if (imgc_) {
    // ImgCtrlProc receives this panel as its user pointer. Were the handler left in place, a later
    // change of view would call into a destroyed panel.
    imgc_->SetHandler(nullptr, nullptr);
    imgc_->SetPicture(nullptr);
  }
  textImgc_.reset();
  borderImgc_.reset();
}

void CPrintPanel::RegisterCallBacks() {
  AddCallBack("comb_zoom", &Trampoline<&CPrintPanel::CombLayoutProc>);
  AddCallBack("Srcl_Thumb", &Trampoline<&CPrintPanel::ScrlScaleProc>);
  AddCallBack("butn_printsetup", &Trampoline<&CPrintPanel::ButnPrintSetupProc>);
  AddCallBack("butn_print", &Trampoline<&CPrintPanel::ButnPrintProc>);
  AddCallBack("butn_cancel", &Trampoline<&CPrintPanel::ButnCancelProc>);
  // Despite its name this button orders prints; page setup belongs to butn_printsetup.
  AddCallBack("butn_printsetup1", &Trampoline<&CPrintPanel::ButnOrderProc>);
}

void CPrintPanel::Init() {
  qim::Panel* root = GetPanel();
  if (!root) return;
  paper_ = root->FindAs<qim::Panel>("hcata_paperSize");
  workSpace_ = root->FindAs<qim::Panel>("hcata_WorkSpace");
  imgc_ = root->FindAs<qim::ImageControl>("imgc_imagcontrol");
  if (imgc_) step_picture::SetUp(*imgc_, {qim::kToolZoom}, &CPrintPanel::ImgCtrlProc, this);
  textImgc_ = std::make_unique<CTextImgc>();
  textImgc_->SetImgc(root->FindAs<qim::ImageControl>("imgc_text"));
  textImgc_->SetImgcOrg(imgc_);
  borderImgc_ = std::make_unique<CBorderImgc>();
  borderImgc_->SetImgc(root->FindAs<qim::ImageControl>("imgc_border"));
  borderImgc_->SetImgcOrg(imgc_);
  printer_.LoadPlugIn(ApplicationPlugInsFolder() + "/Print.bundle");
  // The interface may be null and its SetDialogHost entry may be unset, so both are tested. The
  // step opens either way, and NoPrintingReason later tells what is missing.
  if (PrintPlugInInterface* ops = printer_.Ops(); ops && ops->SetDialogHost) {
    const PrintDialogHost host = PrintDialogs();
    ops->SetDialogHost(printer_.Instance(), &host);
  }
  slider_ = root->FindAs<qim::Slider>("Srcl_Thumb");
  layoutList_ = root->FindAs<qim::ComboBox>("comb_zoom");
  if (layoutList_) layoutList_->SetListMode(1);
}

PageGeometry CPrintPanel::Geometry() const {
  PageGeometry g;
  if (picture_) g.width = picture_->Width(), g.height = picture_->Height();
  // These four are the values stored by the last ReadPageFormat. A changed format has no effect on
  // layouts or preview until that is called again.
  g.hRes = hRes_;
  g.vRes = vRes_;
  g.pageWidth = pageWidth_;
  g.pageHeight = pageHeight_;
  // Without a page format (no print plug-in) the picture is its own sheet, shown whole.
  if (!printer_.pageFormat) g.pageWidth = g.width, g.pageHeight = g.height;
  return g;
}

void CPrintPanel::ReadPageFormat() {
  // Needs a page format, which both callers ensure: SetupPrinter tests for it, and
  // ButnPrintSetupProc gets here only after a confirmed RunPageSetup. Fractions are dropped, so a
  // width of 559.3 is kept as 559.
  PMResolution resolution;
  PMRect page;
  PMGetResolution(printer_.pageFormat, &resolution);
  PMGetAdjustedPageRect(printer_.pageFormat, &page);
  PMGetAdjustedPaperRect(printer_.pageFormat, &printer_.paperRect);
  hRes_ = int32_t(resolution.hRes);
  vRes_ = int32_t(resolution.vRes);
  pageWidth_ = int32_t(page.right - page.left);
  pageHeight_ = int32_t(page.bottom - page.top);
}

int32_t CPrintPanel::SetupPrinter(int32_t portrait) {
  // Without the plug-in the step opens all the same: it shows the picture and says why it
  // cannot print.
  printer_.TakePrintInfo();
  if (printer_.pageFormat) {
    // Set and validated before measuring, because turning the sheet changes the width and height
    // that ReadPageFormat stores. A non-zero argument means portrait.
    PMSetOrientation(printer_.pageFormat, portrait ? kPMPortrait : kPMLandscape, false);
    PMSessionValidatePageFormat(printer_.Session(), printer_.pageFormat, nullptr);
    ReadPageFormat();
  }
  SetPrinterAndPaperName();
  return 1;
}

int32_t CPrintPanel::NoPrintingReason() const {
  // Zero means that printing is possible. Without an instance, a plug-in that did load is told
  // apart from one that did not.
  if (printer_.Instance()) return 0;
  return printer_.Loaded() ? kStrPrintPlugInIdle : kStrNoPrintPlugIn;
}

bool CPrintPanel::TellNoPrinting() const {
  const int32_t reason = NoPrintingReason();
  // True means that the user has just been told why printing is impossible. Click handlers call
  // this after IsClick, so other events raise no message.
  if (reason) QMessageBox(reason, kMbIconWarning);
  return reason != 0;
}

void CPrintPanel::SetPrinterAndPaperName() {
  qim::Panel* root = GetPanel();
  std::vector<std::u16string> printers;
  int32_t current = -1;
  // This text stands unless the query succeeds with a valid index, so an empty list or a current
  // index of -1 shows it too.
  std::u16string name = ResString(kStrNoPrinter);
  if (PMSessionCreatePrinterList(printer_.Session(), &printers, &current) == kPMNoError && current >= 0 &&
      size_t(current) < printers.size())
    name = printers[size_t(current)].substr(0, 255);
  ShowText(root, "view_Printer", name);
  if (!printer_.pageFormat) {
    ShowText(root, "view_PaperSize", u"");
    return;
  }
  const bool metric = MeasurementIsMetric();
  // ReadPageFormat fills this rectangle, so it has to run before the names are shown.
  const PMRect& paper = printer_.paperRect;
  char text[64];
  FormatSize(paper.right - paper.left, paper.bottom - paper.top, 72, metric, text);
  ShowText(root, "view_PaperSize", qim::pc::ToUtf16(text) + ResString(metric ? kStrCentimetres : kStrInches));
}

void CPrintPanel::SetPrintPic(qim::Picture* picture) {
  if (picture) {
    // The control lets go first: replacing picture_ gives up the panel's reference to the old
    // picture, which may then be gone while the control still points to it.
    if (imgc_) imgc_->SetPicture(nullptr);
    picture_ = qim::Ref<qim::Picture>::Adopt(picture);  // the view hands over its reference
    if (imgc_) imgc_->SetPicture(picture);
    borderImgc_->SetPictOrg(picture);
    // Geometry takes its size from picture_, so this follows the hand-over. The list is built from
    // these limits, and ChangePageLayout then picks from that list.
    limits_ = GetLayoutInitInfo(Geometry(), CalMaxDpi(Geometry()));
    InsertPageLayoutToComb();
    ChangePageLayout(0);
    if (imgc_) imgc_->Refresh();
    // Titles still reading as the placeholder are left out of the preview.
    textImgc_->ReBuildAll(1, 0);
    // Without a page format there is no printout to lay out or size.
    if (!printer_.pageFormat) {
      // InsertPageLayoutToComb has just enabled the list, so it is disabled after that call and
      // not before.
      if (layoutList_) layoutList_->Enable(false);
      if (slider_) slider_->Enable(false);
      ShowText(GetPanel(), "view123111", u"");
    }
  }
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
}

void CPrintPanel::InsertPageLayoutToComb() {
  layouts_ = MakePageLayouts(Geometry(), limits_);
  if (!layoutList_) return;
  layoutList_->Reset();
  // Entries keep the order of layouts_, which lets CombLayoutProc pass the list's index straight
  // to ChangePageLayout.
  for (int32_t i = 0; i < layouts_.Count(); ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%d x %d ", layouts_.At(i).columns, layouts_.At(i).rows);
    layoutList_->InsertItem(-1, qim::pc::ToUtf16(text));
  }
  layoutList_->Enable(true);
  // Callers follow with ChangePageLayout(0), which applies the entry selected here.
  layoutList_->SetSel(0);
}

void CPrintPanel::ChangePageLayout(int32_t index) {
  // The order matters: ResizePaper fits the sheet to layout_ and records paperWidth_, which
  // ZoomPict needs further down.
  layout_ = layouts_.At(index);
  ResizePaper();
  range_ = LayoutDpiRange(Geometry(), limits_, layout_);
  if (slider_) {
    qim::ScrollInfo info;
    info.mask = qim::kScrollAll;
    slider_->GetInfo(info);
    // Positions run from -high (smallest print) to -low (largest).
    info.mask = qim::kScrollMin | qim::kScrollMax;
    info.min = -range_.high;
    info.max = range_.high - range_.low + info.page;
    slider_->SetInfo(info);
    // A range of 100 to 300 dpi starts the slider at -100, the largest print; the size text and
    // the zoom below are given the same 100.
    slider_->SetScrollPos(-range_.low);
    slider_->Refresh();
  }
  SetDpiAndInch(range_.low);
  ZoomPict(range_.low);
  margins_->UnInit();
  // One less than the rows and columns is the number of joins between sheets: 2 rows by 3 columns
  // pass 1 and 2. The previous grid's set is taken down first.
  margins_->Init(textImgc_->GetImgc(), uint32_t(layout_.rows - 1), uint32_t(layout_.columns - 1));
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
}

int32_t CPrintPanel::CurrentDpi() const {
  // A position of -150 is 150 dpi. Without a slider it is the low end, the value ChangePageLayout
  // applied.
  return slider_ ? -slider_->GetScrollPos() : range_.low;
}

void CPrintPanel::SetDpiAndInch(int32_t dpi) {
  // The printed size is pixels divided by dpi: 3000 by 1000 pixels at 100 dpi make 30 by 10
  // inches. A dpi below 1 gives no usable size, so the old text stays.
  if (!picture_ || dpi < 1) return;
  const bool metric = MeasurementIsMetric();
  char text[64];
  FormatSize(picture_->Width(), picture_->Height(), dpi, metric, text);
  ShowText(GetPanel(), "view123111", qim::pc::ToUtf16(text) + ResString(metric ? kStrCentimetres : kStrInches));
}

void CPrintPanel::ResizePaper() {
  if (!paper_ || !workSpace_) return;
  const qim::Size space = workSpace_->GetSize();
  int32_t width = 0, height = 0;
  FitPaper(Geometry(), layout_, space.width, space.height, width, height);
  const int32_t left = (space.width - width) / 2, top = (space.height - height) / 2;
  // Compared before the new rectangle is set, since afterwards the sizes would match. When the
  // paper only moves within the work space, the overlays need no notice.
  const bool resized = paper_->GetSize() != qim::Size{width, height};
  // Announced, so that the preview and its overlays inside take the paper's new size.
  SetQimDstRect(paper_, SRect32{left, top, left + width, top + height}, true);
  paperWidth_ = width;
  if (resized) {
    textImgc_->OnImgcSizeChanged();
    borderImgc_->OnImgcSizeChanged();
  }
}

void CPrintPanel::ZoomPict(int32_t dpi) {
  // PreviewZoom works from the paper's width on screen, so nothing is zoomed while the paper has
  // none.
  if (!imgc_ || !picture_ || paperWidth_ <= 0) return;
  const double zoom = PreviewZoom(Geometry(), layout_, paperWidth_, dpi);
  imgc_->Fit(false);
  // The zoom is passed as a fraction of 10000: 0.25 becomes 2500 over 10000, with further digits
  // cut off. Fitting is switched off first so that this fixed zoom applies.
  imgc_->ApplyZoom({0, int32_t(zoom * 10000), 10000});
  // As on the sheets: a picture reaching past the grid is cut on the right and at the bottom.
  imgc_->SetViewOrigin({0, 0});
  imgc_->Refresh();
}

void CPrintPanel::MoveSlider(int32_t position) {
  // The position is a negated resolution. Text and zoom are updated here directly, so the result
  // does not depend on the slider reporting its own move.
  if (slider_) slider_->SetScrollPos(position);
  SetDpiAndInch(-position);
  ZoomPict(-position);
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
}

bool CPrintPanel::CanZoomIn() const {
  // The full qualification is needed: inside the class, CanZoomIn alone finds this member and
  // hides the namespace function of that name.
  return slider_ && picture_ && printer_.pageFormat && ::app::edit::print::CanZoomIn(slider_->GetScrollPos(), range_);
}
bool CPrintPanel::CanZoomOut() const {
  return slider_ && picture_ && printer_.pageFormat && ::app::edit::print::CanZoomOut(slider_->GetScrollPos(), range_);
}
void CPrintPanel::DoZoomIn() {
  if (slider_) MoveSlider(ZoomInPosition(slider_->GetScrollPos(), range_));
}
void CPrintPanel::DoZoomOut() {
  if (slider_) MoveSlider(ZoomOutPosition(slider_->GetScrollPos(), range_));
}

int32_t CPrintPanel::CombLayoutProc(qim::Element*, int32_t code, void* data) {
  // The list's own handling gets each event first; only a finished choice goes on to change the
  // layout.
  ComboBoxProc(layoutList_, code, data);
  if (code == qim::kEventComboChosen && data) ChangePageLayout(qim::ComboIndex(data));
  return 0;
}

int32_t CPrintPanel::ScrlScaleProc(qim::Element*, int32_t code, void* data) {
  if ((code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack) && data) {
    // Takes the position from the event, as the slider itself is what moved and need not be set
    // again.
    const int32_t dpi = -qim::SliderPosition(data);
    SetDpiAndInch(dpi);
    ZoomPict(dpi);
    if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
  }
  return 0;
}

int32_t CPrintPanel::ButnPrintSetupProc(qim::Element*, int32_t code, void*) {
  // The tests run in order: other events do nothing, a missing plug-in shows its message, and only
  // a confirmed dialog goes on. DoCommand comes through here too, with a null element.
  if (!IsClick(code) || TellNoPrinting() || !RunPageSetup(printer_)) return 0;
  ReadPageFormat();
  if (picture_) {
    // New paper changes which grids and sizes are possible, so all of it is worked out again. The
    // former layout and print size give way to the first entry at its lowest dpi.
    limits_ = GetLayoutInitInfo(Geometry(), CalMaxDpi(Geometry()));
    InsertPageLayoutToComb();
    ChangePageLayout(0);
    if (imgc_) imgc_->Refresh();
  }
  SetPrinterAndPaperName();
  return 0;
}

int32_t CPrintPanel::ButnPrintProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !picture_ || TellNoPrinting()) return 0;
  // The host can live on the stack because RunPrintJob returns only once the job has ended or been
  // stopped.
  PanelJobHost host(picture_.get());
  PrintPagePlan plan;
  RunPrintJob(printer_, picture_.get(), layout_, CurrentDpi(), host, plan);
  return 0;
}

int32_t CPrintPanel::ButnCancelProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  // The reference goes back to the step at returnStep_ before that step is made active.
  FreeResult();
  if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(returnStep_);
  return 0;
}

void CPrintPanel::FreeResult() {
  margins_->UnInit();
  if (imgc_) imgc_->SetPicture(nullptr);
  borderImgc_->SetPictOrg(nullptr);
  // Detach empties picture_ without releasing, so exactly one of the branches below must give the
  // reference up. A second call finds no picture and stops at the null test.
  qim::Picture* picture = picture_.Detach();
  if (!picture) return;
  IResultViewStep* view = nullptr;
  // Only the view steps take the picture back. If the step cannot be found, view stays null and
  // the reference is released here.
  if ((returnStep_ == OP_VIEW || returnStep_ == OP_VIEW_V) && g_pMainFrame)
    view = g_pMainFrame->StepAs<IResultViewStep>(returnStep_);
  // The view takes back the reference it handed over; the edit step keeps its own.
  if (view)
    view->FreeResultPict(picture);
  else
    picture->Release();
}

int32_t CPrintPanel::SavePanorama() {
  return SaveFramedPicture(picture_.get());
}

int32_t CPrintPanel::ButnOrderProc(qim::Element*, int32_t code, void*) {
  if (IsClick(code)) OrderPrint();
  return 0;
}

void CPrintPanel::OrderPrint() {
  BusyCursor(true);
  OrderFramedCopy(picture_.get(), kOrderFromPrint);
  BusyCursor(false);
}

int32_t CPrintPanel::ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t, void*, void* user) {
  auto* panel = static_cast<CPrintPanel*>(user);
  // The user pointer is the panel that Init registered. Once the preview scrolls or zooms, the
  // text and border overlays are brought to the same view.
  if (!panel || !control || message != qim::kImgcMsgViewChanged || !panel->picture_) return 0;
  FollowPreview(*panel->textImgc_, *panel->borderImgc_, *control);
  return 0;
}

void CPrintPanel::ActiveSelf() {
  CPanoramaData* document = Document();
  textImgc_->SetObserveSubject(document);
  borderImgc_->SetObserveSubject(document);
  // DeactiveSelf took the picture from the control but left it in picture_, so coming back to the
  // step only has to show it again.
  if (imgc_ && picture_) imgc_->SetPicture(picture_.get());
  COptionPanel::ActiveSelf();
  const int32_t reason = NoPrintingReason();
  SetStatus(reason ? reason : kStrReady);
}

void CPrintPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
  // Only the control lets go; the panel keeps its reference for the next ActiveSelf. The overlays
  // stop observing as well, so an inactive panel does not follow the document.
  if (imgc_) imgc_->SetPicture(nullptr);
  CPanoramaData* document = Document();
  borderImgc_->StopObserveSubject(document);
  textImgc_->StopObserveSubject(document);
}

int32_t CPrintPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  // Keys are ignored while something holds the mouse capture, such as a drag in progress.
  if ((message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) && !qim::GetCapture()) {
    // Return prints on the first key-down only, so holding it does not start one job after
    // another. Zooming in also accepts repeats.
    if (message == qim::kMsgKeyDown && word == 0x0d) {
      ButnPrintProc(nullptr, qim::kEventClick, nullptr);
      handled = 1;
    } else if (word == 0x3d && (lparam & qim::kModifierCommand) && CanZoomIn()) {
      DoZoomIn();
    }
  } else if (message == qim::kMsgBoundsChanged) {
    // The paper comes first because the zoom depends on its new width. The resolution stays, so
    // the preview changes size while the print does not.
    ResizePaper();
    ZoomPict(CurrentDpi());
  }
  return 0;
}

int32_t CPrintPanel::DoCommand(int32_t command, intptr_t source, intptr_t lparam, int32_t& handled) {
  handled = 0;
  // Saving is accepted from whatever source sends it; the commands in the switch below are taken
  // from the menu only.
  if (command == CMD_SAVE) {
    handled = 1;
    return SavePanorama();
  }
  if (command == CMD_QUERYSTATE) {
    if (AnswerMenuState(source, lparam,
                        {CMD_EXPORTFRAMES, CMD_OPENVIDEO, CMD_STARTOVER, CMD_OPENPANORAMA, CMD_SAVEAS, CMD_SAVEAS2,
                         CMD_FULLSCREEN, CMD_PROPERTIES},
                        CanZoomIn(), CanZoomOut()))
      handled = 1;
    return 0;
  }
  if (source != CMD_SOURCE_MENU) return 0;
  switch (command) {
    case kCmdZoomIn:
      DoZoomIn();
      handled = 1;
      break;
    case kCmdZoomOut:
      DoZoomOut();
      handled = 1;
      break;
    case kCmdPageSetup:
      HideTips(GetPanel());
      // A made-up click sends the menu command through the same tests as the button, including the
      // message when printing is impossible.
      ButnPrintSetupProc(nullptr, qim::kEventClick, nullptr);
      handled = 1;
      break;
    case kCmdPrint:
      HideTips(GetPanel());
      ButnPrintProc(nullptr, qim::kEventClick, nullptr);
      handled = 1;
      break;
    default:
      break;
  }
  return 0;
}

void RegisterPrintStep() {
  RegisterStep<CPrintPanel>(OP_PRINT);
  RegisterPrinterSetup([](COptionPanel* panel, int32_t orientation) -> int32_t {
    // A panel of another type is refused with 0, before any printer state is touched.
    auto* print = dynamic_cast<CPrintPanel*>(panel);
    if (!print) return 0;
    // The step asking for printing is the one Back returns to.
    const int32_t asking = g_pMainFrame ? g_pMainFrame->GetCurrentStep() : -1;
    // Relies on the view and edit steps being consecutive in their enumeration. Another asking
    // step leaves the former return step, which ButnCancelProc and FreeResult use.
    if (asking >= OP_VIEW && asking <= OP_EDIT_V) print->SetReturnStep(asking);
    return print->SetupPrinter(orientation);
  });
}
