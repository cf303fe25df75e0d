// The print job: the picture spread over the layout's sheets at the chosen resolution, each
// sheet's part drawn in tiles into the sheet's context through the print plug-in.
#pragma once

#include <cstdint>
#include <string>

#include "app/edit/print/page_layout.h"
#include "app/edit/print/print_plugin_binder.h"
#include "app/shared/geometry_types.h"
#include "platform/mac/page_context.h"

namespace qim {
class Picture;
}

namespace app::edit::print {

inline constexpr int32_t kTileSize = 400;
inline constexpr int32_t kTileRead = 404;  // an inner tile overlaps the next by 4 pixels or more,
inline constexpr double kMinOverlap = 4;   // and by at least this many units of the sheet

// What the job needs of the program around it.
class PrintJobHost {
 public:
  virtual ~PrintJobHost() = default;
  virtual void AfterDialog() {}                   // the main window gets a synthetic mouse move
  virtual void Begin() {}                         // root panel off, progress dialog and status on
  virtual void End() {}                           // progress closed, status reset, root panel on
  virtual bool Progress(int32_t percent) = 0;     // false when the user cancelled
  virtual bool CancelPending() { return false; }  // Command-period waiting in the queue
  virtual void MergeLayers() {}                   // border and text layers into the picture
  virtual void RemoveMergedLayers() {}
  virtual void ShowError(int32_t /*message*/) {}
  // The document could not be written to `file` (the PDF chosen; empty for a printer's spool
  // file), for the reason of a write error code.
  virtual void ShowWriteError(const std::string& /*file*/, int32_t /*errorCode*/) {}
};

inline constexpr int32_t kMsgPrintFailed = 180;

// Draws the source rectangle of the picture (null: all of it) into the destination rectangle of
// a sheet `paperHeight` points high. 1 when drawn or when nothing of the picture is inside the
// source, 0 on an empty destination, a failed read or a cancel.
int32_t PrintPict(platform::mac::CGContextRef context, const SRect32* destination, const qim::Picture* picture,
                  const SRect32* source, int32_t progressBase, int32_t progressSpan, int32_t keepAspect,
                  double paperHeight, PrintJobHost& host);

// The job of the print button, over the binder's instance, page format and print settings.
// Answers 1 when the document was printed through to its end, 0 when it did not start or
// stopped early. `plan` receives the pages' rectangles.
int32_t RunPrintJob(CPrintPlugin& printer, qim::Picture* picture, PageLayout layout, int32_t dpi, PrintJobHost& host,
                    PrintPagePlan& plan);

}  // namespace app::edit::print
