// "Print.bundle": destinations from CUPS plus "PDF file", pages drawn on a Cairo PDF surface.
// The document is gathered in memory and written whole at its end, through a temporary file
// renamed over the target: a print killed or failing half-way leaves an earlier PDF of that
// name as it was. For a printer the PDF is written to the process's temporary folder, handed
// to CUPS at the end of the document and removed.
#include <cairo-pdf.h>
#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "cairo_page_context.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/folders.h"
#include "platform/mac/print_plugin.h"
#include "platform/mac/write_errors.h"
#include "qim/pc/utf.h"

namespace {

using namespace platform::mac;

// State behind one plug-in instance. A non-null `surface` means a document is open, and a non-null
// `page` that one of its pages is. A non-empty `printer` marks `documentPath` as a temporary file
// to be removed; when it is empty the path is the caller's own PDF and must be left alone.
struct Instance {
  // Has to stay the first field: callers hold the instance as a pointer to a table pointer and
  // reach the functions through it.
  PrintPlugInInterface* table = nullptr;
  PMPrintSession session = nullptr;
  std::vector<std::string> printerNames;  // CUPS names of the destinations before "PDF file"
  PrintDialogHost host;
  cairo_surface_t* surface = nullptr;
  cairo_t* cairo = nullptr;
  std::unique_ptr<print_bundle::CairoPageContext> page;
  std::string documentPath, printer, jobName;
  std::string pdf;  // the document's bytes so far
};

Instance* Self(PrintPlugInInstance self) {
  return reinterpret_cast<Instance*>(self);
}

// Printers take the indices below printerNames.size() and the PDF entry comes after them, so with
// two printers 0 and 1 print and 2 writes a file. A negative index also counts as the file.
bool PrintsToFile(const Instance& instance) {
  const int32_t index = instance.session->currentPrinter;
  return index < 0 || size_t(index) >= instance.printerNames.size();
}

// Cairo calls this as it produces PDF bytes. An exception must not pass through its C code, so a
// failed allocation becomes a status that stays on the surface, where EndDocument finds it.
cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<Instance*>(closure)->pdf.append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

// The page goes first because it borrows the Cairo context. Destroying a surface that was not
// finished makes Cairo finish it, which may call AppendPdf again, so the instance must still be
// alive here.
void CloseDocument(Instance& instance) {
  instance.page.reset();
  if (instance.cairo) cairo_destroy(instance.cairo);
  if (instance.surface) cairo_surface_destroy(instance.surface);
  instance.cairo = nullptr;
  instance.surface = nullptr;
}

// Releasing in the middle of a printer's document also removes its temporary file. For a PDF
// destination the target has not been touched before EndDocument, so there is nothing to undo.
void Release(PrintPlugInInstance self) {
  Instance* instance = Self(self);
  CloseDocument(*instance);
  if (!instance->documentPath.empty() && !instance->printer.empty()) ::unlink(instance->documentPath.c_str());
  PMRelease(instance->session);
  delete instance;
}

PMPrintSession Session(PrintPlugInInstance self) {
  return Self(self)->session;
}

PMPrintSettings PrintSettings(PrintPlugInInstance) {
  return new PMPrintSettingsRecord();
}

PMPageFormat PageFormat(PrintPlugInInstance) {
  auto* format = new PMPageFormatRecord();
  format->paper = DefaultPaperForLocale();
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // Without a default destination, or without a paper whose name occurs in its media option, the
  // locale's paper stays. The loop runs on after a match, so the last match counts.
  if (const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests)) {
    const char* media = cupsGetOption("media", dest->num_options, dest->options);
    for (const PMPaper& paper : PaperTable())
      if (media && std::string(media).find(paper.name) != std::string::npos) format->paper = paper;
  }
  cupsFreeDests(count, dests);
  return format;
}

void SetDialogHost(PrintPlugInInstance self, const PrintDialogHost* host) {
  Self(self)->host = host ? *host : PrintDialogHost{};
}

OSStatus PrintDialog(PrintPlugInInstance self, PMPrintSettings settings, PMPageFormat format) {
  Instance* instance = Self(self);
  if (!settings || !format) return kPMInvalidParameter;
  if (instance->host.Print) return instance->host.Print(instance->host.data, instance->session, settings, format);
  // With no host to ask, the settings are taken as they are, and only a PDF without a path is
  // cancelled.
  return PrintsToFile(*instance) && settings->outputFile.empty() ? kPMCancel : kPMNoError;
}

OSStatus PageSetupDialog(PrintPlugInInstance self, PMPageFormat format) {
  Instance* instance = Self(self);
  if (!format) return kPMInvalidParameter;
  if (instance->host.PageSetup) return instance->host.PageSetup(instance->host.data, instance->session, format);
  return kPMNoError;
}

int16_t BeginDocument(PrintPlugInInstance self, PMPrintSettings settings, PMPageFormat format) {
  Instance* instance = Self(self);
  if (instance->surface || !settings || !format) return int16_t(kPMInvalidParameter);
  instance->printer.clear();
  instance->session->documentError = 0;
  if (PrintsToFile(*instance)) {
    if (settings->outputFile.empty()) return int16_t(kPMInvalidPrintSettings);
    instance->documentPath = settings->outputFile;
  } else {
    const std::string folder = FindFolder(FolderKind::TemporaryItems, true);
    if (folder.empty()) return int16_t(kPMInvalidParameter);
    std::string path = folder + "/print-XXXXXX";
    // mkstemp replaces the X's in `path` itself and creates the file, which reserves the name. The
    // descriptor is not needed, because EndDocument writes by path.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return int16_t(kPMInvalidParameter);
    ::close(fd);
    instance->documentPath = path;
    instance->printer = instance->printerNames[size_t(instance->session->currentPrinter)];
  }
  instance->jobName = settings->jobName.empty() ? "Panorama" : settings->jobName;
  PMRect paper;
  PMGetAdjustedPaperRect(format, &paper);
  instance->pdf.clear();
  instance->surface =
      cairo_pdf_surface_create_for_stream(AppendPdf, instance, paper.right - paper.left, paper.bottom - paper.top);
  // Cairo reports failure through an error surface, not a null pointer. Closing it clears
  // `surface`, so a later BeginDocument is not refused.
  if (cairo_surface_status(instance->surface) != CAIRO_STATUS_SUCCESS) {
    CloseDocument(*instance);
    if (!instance->printer.empty()) ::unlink(instance->documentPath.c_str());
    return int16_t(kPMInvalidParameter);
  }
  instance->cairo = cairo_create(instance->surface);
  return 0;
}

OSStatus BeginPage(PrintPlugInInstance self, PMPageFormat format) {
  Instance* instance = Self(self);
  if (!instance->cairo || instance->page) return kPMInvalidParameter;
  PMRect paper;
  if (const OSStatus status = PMGetAdjustedPaperRect(format, &paper)) return status;
  // Sizes are in points whatever the scale: the printout's scale is the drawing's.
  const double width = (paper.right - paper.left) * format->scale / 100;
  const double height = (paper.bottom - paper.top) * format->scale / 100;
  // Cairo wants the size before anything is drawn on the page; the same height then goes to the
  // context for its flip.
  cairo_pdf_surface_set_size(instance->surface, width, height);
  instance->page = std::make_unique<print_bundle::CairoPageContext>(instance->cairo, height);
  return kPMNoError;
}

OSStatus PageContext(PrintPlugInInstance self, CGContextRef* context) {
  Instance* instance = Self(self);
  if (!context || !instance->page) return kPMInvalidParameter;
  *context = instance->page.get();
  return kPMNoError;
}

void EndPage(PrintPlugInInstance self) {
  Instance* instance = Self(self);
  if (!instance->page) return;
  // Ends the life of the context that PageContext gave out, so that pointer must not be used after
  // this.
  instance->page.reset();
  cairo_identity_matrix(instance->cairo);
  cairo_show_page(instance->cairo);
}

void EndDocument(PrintPlugInInstance self) {
  Instance* instance = Self(self);
  if (!instance->surface) return;
  EndPage(self);
  // Finishing sends the rest of the PDF through AppendPdf, so `pdf` is complete and the surface's
  // status final only after it.
  cairo_surface_finish(instance->surface);
  const bool drawn = cairo_surface_status(instance->surface) == CAIRO_STATUS_SUCCESS;
  const bool written =
      drawn && WriteFileAtomically(instance->documentPath, instance->pdf, instance->printer.empty() ? 0644 : 0600);
  // errno is read before CloseDocument, whose calls could change it. A drawing failure has no
  // errno and is reported as an I/O error.
  if (!written) instance->session->documentError = drawn ? WriteErrorFromErrno(errno) : kWriteIoError;
  CloseDocument(*instance);
  std::string().swap(instance->pdf);
  if (instance->printer.empty()) return;
  if (written)
    cupsPrintFile(instance->printer.c_str(), instance->documentPath.c_str(), instance->jobName.c_str(), 0, nullptr);
  ::unlink(instance->documentPath.c_str());
  // Otherwise Release would take the path for a temporary file still to be removed.
  instance->printer.clear();
}

PrintPlugInInterface kTable{nullptr,         nullptr,       Release,   Session,     PrintSettings, PageFormat,
                            SetDialogHost,   nullptr,       nullptr,   nullptr,     nullptr,       PrintDialog,
                            PageSetupDialog, BeginDocument, BeginPage, PageContext, EndPage,       EndDocument};

}  // namespace

// The factory named in Info.plist.
extern "C" __attribute__((visibility("default"))) void* QuilloraPrintFactory(const char* typeId) {
  if (!typeId || std::string(typeId) != kPrintPlugInTypeId) return nullptr;
  auto* instance = new Instance();
  instance->table = &kTable;
  instance->session = new PMPrintSessionRecord();
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    // Both lists grow together, so an index into the session's list finds the CUPS name as well.
    instance->printerNames.emplace_back(dests[i].name);
    instance->session->printers.push_back(qim::pc::ToUtf16(dests[i].name));
    if (dests[i].is_default) instance->session->currentPrinter = i;
  }
  cupsFreeDests(count, dests);
  instance->session->printers.emplace_back(kPdfFileDestination);
  // With two printers and no default this gives 2, the index of the PDF entry just added.
  if (instance->session->currentPrinter < 0) instance->session->currentPrinter = int32_t(count);
  return instance;
}
