/*
 * A print system that prints nothing: the factory returns an instance whose operation table points
 * at the functions here, and page and drawing calls end up in that instance's log. BeginDocument
 * has to run before anything is drawn, because it sets the paper height DrawImage needs to measure
 * from the sheet's top. BeginPage makes the drawing context, PageContext lends it out and EndPage
 * destroys it. That context is one global shared by all instances, so only one page can be open at
 * a time.
 */
#include "recording_print_plugin.h"

#include <algorithm>
#include <memory>

namespace {

using namespace platform::mac;

// Core Graphics user space (y up from the sheet's bottom) with a scale-and-translate CTM.
class RecordingContext final : public CGContext {
 public:
  RecordingContext(RecordingInstance& owner) : owner_(owner) {}
  void SaveGState() override { saved_.push_back(ctm_); }
  void RestoreGState() override {
    // A restore without a matching save leaves the transform as it is.
    if (saved_.empty()) return;
    ctm_ = saved_.back();
    saved_.pop_back();
  }
  void TranslateCTM(double tx, double ty) override {
    // The offset is in current user units, so it is scaled first: after ScaleCTM(2, 2),
    // TranslateCTM(10, 0) moves the origin by 20 points.
    ctm_.tx += ctm_.sx * tx;
    ctm_.ty += ctm_.sy * ty;
  }
  void ScaleCTM(double sx, double sy) override {
    ctm_.sx *= sx;
    ctm_.sy *= sy;
  }
  void DrawImage(const CGRect& rect, const CGImageRows& image) override {
    RecordedImage drawn;
    // BeginPage has already counted this page, so the first page gets index 0.
    drawn.page = owner_.log.pages - 1;
    const double x0 = ctm_.sx * rect.x + ctm_.tx, x1 = ctm_.sx * (rect.x + rect.width) + ctm_.tx;
    // The first row sits at the rectangle's upper edge in user space.
    const double yFirst = ctm_.sy * (rect.y + rect.height) + ctm_.ty, yLast = ctm_.sy * rect.y + ctm_.ty;
    const double h = owner_.paperHeight;
    drawn.left = std::min(x0, x1);
    drawn.right = std::max(x0, x1);
    // Flips y to measure downwards: on paper 792 high with no transform, a rectangle at y 700 and
    // 50 high gets top 42 and bottom 92.
    drawn.top = h - std::max(yFirst, yLast);
    drawn.bottom = h - std::min(yFirst, yLast);
    drawn.width = image.width;
    drawn.height = image.height;
    const bool firstRowOnTop = yFirst > yLast;
    for (int y = 0; y < image.height; ++y) {
      const int row = firstRowOnTop ? y : image.height - 1 - y;
      const unsigned char* in = image.pixels + size_t(row) * image.rowBytes;
      // Copies only the pixels, four bytes each, so padding at a row's end never reaches the log.
      drawn.argb.insert(drawn.argb.end(), in, in + size_t(image.width) * 4);
    }
    owner_.log.images.push_back(std::move(drawn));
  }
  void Flush() override {}

 private:
  struct Ctm {
    double sx = 1, sy = 1, tx = 0, ty = 0;
  };
  RecordingInstance& owner_;
  Ctm ctm_;
  std::vector<Ctm> saved_;
};

std::unique_ptr<RecordingContext> g_page;

RecordingInstance* Self(PrintPlugInInstance self) {
  return reinterpret_cast<RecordingInstance*>(self);
}

void Release(PrintPlugInInstance self) {
  // The context refers to the instance, so it goes first.
  g_page.reset();
  PMRelease(Self(self)->session);
  delete Self(self);
}
PMPrintSession Session(PrintPlugInInstance self) {
  return Self(self)->session;
}
PMPrintSettings PrintSettings(PrintPlugInInstance) {
  return new PMPrintSettingsRecord();
}
PMPageFormat PageFormat(PrintPlugInInstance) {
  auto* format = new PMPageFormatRecord();
  format->paper = *FindPaper("Letter");
  return format;
}
void SetDialogHost(PrintPlugInInstance, const PrintDialogHost*) {}
OSStatus PrintDialog(PrintPlugInInstance self, PMPrintSettings, PMPageFormat) {
  return Self(self)->log.cancelDialog ? kPMCancel : kPMNoError;
}
OSStatus PageSetupDialog(PrintPlugInInstance, PMPageFormat) {
  return kPMNoError;
}
int16_t BeginDocument(PrintPlugInInstance self, PMPrintSettings, PMPageFormat format) {
  RecordingLog& log = Self(self)->log;
  if (log.failBeginDocument) return -1;
  log.calls.push_back("document");
  PMRect paper;
  PMGetAdjustedPaperRect(format, &paper);
  Self(self)->paperHeight = paper.bottom - paper.top;
  return 0;
}
OSStatus BeginPage(PrintPlugInInstance self, PMPageFormat) {
  RecordingLog& log = Self(self)->log;
  // The key is the number of pages begun so far, and a failure does not raise it. Erasing the
  // entry makes the fault happen once: with {1} the second page fails, and a retry succeeds.
  if (log.failBeginPage.count(log.pages)) {
    log.failBeginPage.erase(log.pages);
    log.calls.push_back("page failed");
    return kPMInvalidParameter;
  }
  ++log.pages;
  log.calls.push_back("page");
  g_page = std::make_unique<RecordingContext>(*Self(self));
  return kPMNoError;
}
OSStatus PageContext(PrintPlugInInstance, CGContextRef* context) {
  *context = g_page.get();
  return g_page ? kPMNoError : kPMInvalidParameter;
}
void EndPage(PrintPlugInInstance self) {
  Self(self)->log.calls.push_back("end page");
  g_page.reset();
}
void EndDocument(PrintPlugInInstance self) {
  Self(self)->log.calls.push_back("end document");
}

// Entries are matched by position; null marks operations this plug-in does not provide.
PrintPlugInInterface kTable{nullptr,         nullptr,       Release,   Session,     PrintSettings, PageFormat,
                            SetDialogHost,   nullptr,       nullptr,   nullptr,     nullptr,       PrintDialog,
                            PageSetupDialog, BeginDocument, BeginPage, PageContext, EndPage,       EndDocument};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* RecordingPrintFactory(const char*) {
  auto* instance = new RecordingInstance();
  instance->table = &kTable;
  auto* session = new PMPrintSessionRecord();
  session->printers = {u"Recorder", kPdfFileDestination};
  session->currentPrinter = 0;
  instance->session = session;
  return instance;
}
