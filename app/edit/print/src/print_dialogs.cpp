/*
 * Runs the modal dialogs that choose a print destination, a paper and an orientation, and hands
 * them to the print plug-in as a PrintDialogHost. Each Run keeps pointers to the caller's print
 * records, DidCreate fills the controls from them, and DoModal lasts until OnOK or a cancel ends
 * it. The records are written only after a confirmation, so a cancelled dialog leaves them as they
 * were. The PDF destination adds a save dialog, and RunPageSetup wraps the plug-in's page setup
 * for the print step.
 */
#include "app/edit/print/print_dialogs.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/edit/print/page_layout.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/settings/setting.h"
#include "qim/pc/utf.h"
#include "qim/radio.h"
#include "qim/window/application.h"
#include "qim/window/window_events.h"

namespace app::edit::print {

using namespace platform::mac;

namespace {

constexpr int32_t kStrCentimetres = 0x1F, kStrInches = 0x23;
constexpr uint32_t kKeyReturn = 13, kKeyEscape = 27;  // the keypad's Enter arrives as Return
constexpr uint32_t kFileTypePdf = 0x50444620;         // 'PDF '

// "21.00 x 29.70 cm" in the measurement setting's unit.
std::u16string SizeText(double width, double height) {
  // The 72 is units per inch, so 612 by 792 comes out as 8.5 by 11 inches.
  const bool metric = MeasurementIsMetric();
  char text[64];
  FormatSize(width, height, 72, metric, text);
  return qim::pc::ToUtf16(text) + ResString(metric ? kStrCentimetres : kStrInches);
}

void SetText(const CQUVQimWindow& window, const char* name, const std::u16string& text) {
  if (qim::Element* element = window.GetElementByName(name, 1)) element->SetText(text);
}

// Return confirms and Escape cancels, unless a list is open: its keys are its own.
bool DialogKey(CQUVQimDialog& dialog, const qim::ComboBox* list, uint32_t message, uint32_t key, int32_t& handled) {
  // False sends the message on to the base class, which is how an open list still gets its Return
  // and Escape. True means that handled is set and the dialog has been told to end, so the caller
  // returns at once.
  if (message != qim::kMsgKeyDown || (list && list->IsListOpen())) return false;
  if (key == kKeyReturn) {
    handled = 1;
    dialog.OnOK();
    return true;
  }
  if (key == kKeyEscape) {
    handled = 1;
    dialog.OnCancel();
    return true;
  }
  return false;
}

}  // namespace

// --- print dialog ---

OSStatus PrintDialog::Run(qim::Window* parent, PMPrintSession session, PMPrintSettings settings, PMPageFormat format) {
  // The list must not be empty: InitUI and the PDF test below both take the last entry as size
  // minus one.
  if (!session || !settings || !format || session->printers.empty()) return kPMCancel;
  session_ = session;
  settings_ = settings;
  format_ = format;
  // OnOK replaces the -1 with the list's selection, so a dialog that ends without it still counts
  // as cancelled.
  chosen_ = -1;
  if (!Create("Print.aui", nullptr, parent)) return kPMCancel;
  RepositionWindow(kQimCentreOnScreen);
  if (DoModal() != 0 || chosen_ < 0 || size_t(chosen_) >= session->printers.size()) return kPMCancel;
  // "PDF file" is always the last destination offered.
  if (size_t(chosen_) + 1 == session->printers.size()) {
    // With three destinations, index 2 is the PDF file. Leaving the save dialog cancels the whole
    // print, before outputFile or currentPrinter has changed.
    const std::string path = AskForPdfFile(parent);
    if (path.empty()) return kPMCancel;
    settings->outputFile = path;
    // A print killed while writing leaves its temporary there: the next start removes it.
    g_setting.SetLastPrintDir(std::filesystem::path(path).parent_path().c_str());
  }
  session->currentPrinter = chosen_;
  return kPMNoError;
}

void PrintDialog::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("cata_drag", kQimCallBackDrag);
  SetDefaultCallBackName("butn_Close", kQimCallBackCancel);
  InitUI();
}

void PrintDialog::InitUI() {
  destinations_ = FindAs<qim::ComboBox>("comb_printer");
  if (destinations_) {
    destinations_->Reset();
    // Items are added in the order of session_->printers, so a list index is also a printer index.
    // OnOK and Run depend on that; sorting or filtering the list here would print to the wrong
    // destination.
    for (const std::u16string& name : session_->printers) destinations_->InsertItem(-1, name.substr(0, 255));
    // A current printer outside the list, such as -1, falls back to the last entry.
    const int32_t current = session_->currentPrinter;
    destinations_->SetSel(
        current >= 0 && size_t(current) < session_->printers.size() ? current : int32_t(session_->printers.size()) - 1);
  }
  const uint32_t first = settings_->firstPage, last = settings_->lastPage;
  // A last page of 0xFFFFFFFF is an open range and leaves the count blank; pages 1 to 6 show 6.
  SetText(*this, "view_pages", last == 0xFFFFFFFF ? u"" : qim::pc::ToUtf16(std::to_string(last - first + 1)));
  PMRect paper;
  PMGetAdjustedPaperRect(format_, &paper);
  SetText(*this, "view_paper",
          qim::pc::ToUtf16(format_->paper.name) + u", " + SizeText(paper.right - paper.left, paper.bottom - paper.top));
}

void PrintDialog::OnOK() {
  // Without the list control the result is -1, which Run turns into a cancel.
  chosen_ = destinations_ ? destinations_->GetSel() : -1;
  EndDialog(0);
}

int32_t PrintDialog::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  if (DialogKey(*this, destinations_, message, wparam, handled)) return 0;
  return CQUVQimDialog::ProcessMessage(message, wparam, lparam, handled);
}

// --- page-setup dialog ---

OSStatus PageSetupDialog::Run(qim::Window* parent, PMPageFormat format) {
  if (!format) return kPMCancel;
  // This is the caller's own record, not a copy, and OnOK writes straight into it.
  format_ = format;
  if (!Create("PageSetup.aui", nullptr, parent)) return kPMCancel;
  RepositionWindow(kQimCentreOnScreen);
  return DoModal() == 0 ? kPMNoError : kPMCancel;
}

void PageSetupDialog::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("cata_drag", kQimCallBackDrag);
  SetDefaultCallBackName("butn_Close", kQimCallBackCancel);
  InitUI();
}

void PageSetupDialog::InitUI() {
  papers_ = FindAs<qim::ComboBox>("comb_paper");
  if (papers_) {
    papers_->Reset();
    int32_t selected = 0;
    for (const PMPaper& paper : PaperTable()) {
      // The count is read before the insertion, so it is the index this paper is about to get. If
      // no name matches, the first entry stays selected.
      if (paper.name == format_->paper.name) selected = papers_->GetCount();
      papers_->InsertItem(-1, qim::pc::ToUtf16(paper.name) + u"  " + SizeText(paper.width, paper.height));
    }
    papers_->SetSel(selected);
  }
  if (auto* group = FindAs<qim::RadioGroup>("radg_orientation"))
    group->Select(format_->orientation == kPMLandscape ? "rado_landscape" : "rado_portrait");
}

void PageSetupDialog::OnOK() {
  // The list was filled from this table in order, so its selection indexes the table directly.
  // With nothing selected the paper stays as it was.
  const std::vector<PMPaper>& table = PaperTable();
  if (papers_ && papers_->GetSel() >= 0 && size_t(papers_->GetSel()) < table.size())
    format_->paper = table[size_t(papers_->GetSel())];
  // Whatever is selected other than landscape, even nothing, sets portrait.
  if (auto* group = FindAs<qim::RadioGroup>("radg_orientation"))
    PMSetOrientation(format_, group->GetSelectedName() == "rado_landscape" ? kPMLandscape : kPMPortrait, false);
  EndDialog(0);
}

int32_t PageSetupDialog::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  if (DialogKey(*this, papers_, message, wparam, handled)) return 0;
  return CQUVQimDialog::ProcessMessage(message, wparam, lparam, handled);
}

// --- the plug-in's host and the print step's page setup ---

std::string AskForPdfFile(qim::Window* parent) {
  // Each round builds a new dialog and releases it before asking or returning, so none is left
  // behind the question. An empty result means that no file was chosen, and PrintDialog::Run then
  // cancels the print.
  for (;;) {
    CNavSaveDialog dialog;
    dialog.InitNavDialog(parent, nullptr, 0);
    const tagNavFormat pdf{u"PDF", kFileTypePdf, u".pdf"};
    dialog.ResetNavFormat(&pdf, 1, 0);
    dialog.SetDefaultSaveName(u"Panorama.pdf");
    NavReplyRecord reply;
    std::string path;
    const bool chosen = dialog.RunNavDialog(kNavTypeSave, nullptr) && dialog.GetNavReply(&reply) &&
                        CNavDialog::GetFSRefFromNavReply(&reply, &path);
    dialog.ReleaseNavDialog();
    if (!chosen) return {};
    // Printing writes the file anew: an existing one is replaced only when the user says so;
    // otherwise the save dialog comes back for another name.
    if (!reply.replacing) return path;
    const std::u16string question = u"\u201C" + reply.name + u"\u201D already exists. Do you want to replace it?";
    if (QMessageBox(parent, question.c_str(), kMbYesNo | kMbIconWarning | kMbDefaultNo, false) == kIdYes) return path;
  }
}

PrintDialogHost PrintDialogs() {
  PrintDialogHost host;
  // The main window is looked up at each call, not when the host is made, and the dialog lives
  // only as long as the call.
  host.Print = [](void*, PMPrintSession session, PMPrintSettings settings, PMPageFormat format) -> OSStatus {
    PrintDialog dialog;
    return dialog.Run(qim::Application::Get().GetMainWindow(), session, settings, format);
  };
  host.PageSetup = [](void*, PMPrintSession, PMPageFormat format) -> OSStatus {
    PageSetupDialog dialog;
    return dialog.Run(qim::Application::Get().GetMainWindow(), format);
  };
  return host;
}

int32_t RunPageSetup(CPrintPlugin& printer) {
  // This comes before the test of pageFormat; if that is still null, no dialog opens and the
  // result is 0.
  printer.TakePrintInfo();
  const bool confirmed = printer.pageFormat && printer.PageSetup() == kPMNoError;
  if (confirmed) {
    // The scale is put back to 100 percent before validation, so the rectangles the caller reads
    // next are those of the unscaled sheet.
    PMSetScale(printer.pageFormat, 100.0);
    PMSessionValidatePageFormat(printer.Session(), printer.pageFormat, nullptr);
  }
  // Done after a cancel as well as after a confirmation.
  if (qim::Window* main = qim::Application::Get().GetMainWindow(); main && main->Exists())
    Mac_SendMouseEventToWindow(main);
  return confirmed ? 1 : 0;
}

}  // namespace app::edit::print
