/*
 * Prints a picture on one or more sheets, drawing it tile by tile into the context the print
 * plug-in supplies. RunPrintJob validates the format and settings, lets the user confirm, plans
 * the pages and then passes PrintPict one destination and one source rectangle per page. PrintPict
 * reads overlapping tiles through a single buffer and reports progress to the host, whose answer
 * can stop the job. The host also merges the document's layers for the time of drawing and shows
 * the messages. Its Begin and End enclose the work from opening the document to closing it.
 */
#include "app/edit/print/print_job.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qim/picture/picture.h"

namespace app::edit::print {

using namespace platform::mac;

namespace {

// Adds a half and cuts off the fraction, so 2.5 becomes 3. The cast cuts toward zero, so this
// rounds properly only for non-negative values, which the scaled sizes here are.
int32_t RoundHalfUp(double value) {
  return int32_t(value + 0.5);
}

// One tile of 24-bit B,G,R rows as 32-bit A,R,G,B rows in reverse order: the sheet's context is
// flipped, so the picture's last row is the image's first.
std::vector<uint8_t> ToReversedArgb(const uint8_t* bgr, int32_t rowStep, int32_t width, int32_t height) {
  // Output rows are packed at width times 4 bytes, without the padding of the input's rowStep;
  // PrintPict gives DrawImage the same row length.
  std::vector<uint8_t> argb(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    // Of three rows, output row 0 comes from input row 2 and output row 2 from input row 0.
    const uint8_t* in = bgr + size_t(height - 1 - y) * size_t(rowStep);
    uint8_t* out = argb.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = 255;
      out[1] = in[2];
      out[2] = in[1];
      out[3] = in[0];
    }
  }
  return argb;
}

}  // namespace

int32_t PrintPict(CGContextRef context, const SRect32* destination, const qim::Picture* picture, const SRect32* source,
                  int32_t progressBase, int32_t progressSpan, int32_t keepAspect, double paperHeight,
                  PrintJobHost& host) {
  if (!destination || destination->right <= destination->left || destination->bottom <= destination->top) return 0;
  if (!context || !picture) return 0;
  const SRect32 whole{0, 0, picture->Width(), picture->Height()};
  const SRect32 from = source ? *source : whole;
  const SRect32 clip{std::max(from.left, whole.left), std::max(from.top, whole.top), std::min(from.right, whole.right),
                     std::min(from.bottom, whole.bottom)};
  // None of the picture falls on this sheet. A blank page is a success: a 0 would make RunPrintJob
  // abandon the pages after it.
  if (clip.right <= clip.left || clip.bottom <= clip.top) return 1;

  const int32_t sw = clip.right - clip.left, sh = clip.bottom - clip.top;
  const int32_t dw = destination->right - destination->left, dh = destination->bottom - destination->top;
  double scaleX = double(dw) / sw, scaleY = double(dh) / sh;
  int32_t left = destination->left, top = destination->top, drawnW = dw, drawnH = dh;
  if (keepAspect) {
    // The smaller scale fits the whole source, which is then centred. For 400 by 100 pixels in 200
    // by 200 units the scales are 0.5 and 2, so 0.5 is used, the drawn size is 200 by 50 and top
    // moves by 75.
    scaleX = scaleY = std::min(scaleX, scaleY);
    drawnW = int32_t(sw * scaleX);
    drawnH = int32_t(sh * scaleY);
    left += (dw - drawnW) / 2;
    top += (dh - drawnH) / 2;
  }
  // Rounded up to count a partial tile at the end: kTileSize + 1 pixels make two tiles.
  const int32_t nx = (sw + kTileSize - 1) / kTileSize, ny = (sh + kTileSize - 1) / kTileSize;
  const int32_t stepX = RoundHalfUp(scaleX * kTileSize), stepY = RoundHalfUp(scaleY * kTileSize);
  // Tiles that meet edge to edge show a light hairline where a viewer smooths both edges: an
  // inner tile reaches under the next by whole pixels of any rendering, at least kMinOverlap
  // units of the sheet however small the picture is drawn.
  const int32_t innerW =
      kTileSize + std::clamp(int32_t(std::ceil(kMinOverlap / scaleX)), kTileRead - kTileSize, kTileSize);
  // At a scale of 0.5 the overlap takes twice kMinOverlap in source pixels. The clamp holds it
  // between kTileRead - kTileSize and one whole tile, which also bounds the buffer below.
  const int32_t innerH =
      kTileSize + std::clamp(int32_t(std::ceil(kMinOverlap / scaleY)), kTileRead - kTileSize, kTileSize);

  // One source tile buffer for the whole call, rows rounded up to 4 bytes.
  const int32_t rowStep = (innerW * 3 + 3) & ~3;
  std::vector<uint8_t> tile(size_t(rowStep) * size_t(innerH));
  int32_t done = 0;
  for (int32_t ty = 0; ty < ny; ++ty) {
    const bool lastRow = ty == ny - 1;
    // An inner tile reads into its neighbour but not past the clipped source. The last one reads
    // what remains, at most kTileSize rows, so it fits the buffer too.
    const int32_t readH = lastRow ? sh - ty * kTileSize : std::min(innerH, sh - ty * kTileSize);
    const int32_t y = top + ty * stepY;
    // Tiles start at multiples of a rounded step, so rounding errors add up along the sheet. A
    // shorter last tile therefore runs to the drawn edge instead of using its own rounded height;
    // a full one takes the step. Columns follow the same rule.
    const int32_t drawH = !lastRow ? RoundHalfUp(scaleY * readH) : readH == kTileSize ? stepY : top + drawnH - y;
    for (int32_t tx = 0; tx < nx; ++tx) {
      const bool lastColumn = tx == nx - 1;
      const int32_t readW = lastColumn ? sw - tx * kTileSize : std::min(innerW, sw - tx * kTileSize);
      const int32_t x = left + tx * stepX;
      const int32_t drawW = !lastColumn ? RoundHalfUp(scaleX * readW) : readW == kTileSize ? stepX : left + drawnW - x;

      qim::QimPixelBuffer buffer;
      buffer.kind = qim::kPixelBufferDib;
      buffer.firstRow = tile.data();
      buffer.rect = {clip.left + tx * kTileSize, clip.top + ty * kTileSize, clip.left + tx * kTileSize + readW,
                     clip.top + ty * kTileSize + readH};
      buffer.bitsPerPixel = 24;
      buffer.rowStep = rowStep;
      if (!picture->ReadPixels(buffer)) return 0;

      ++done;
      // With a base of 50, a span of 50 and 4 tiles the host is told 62, 75, 87 and 100. A zero
      // answer ends the page before this tile is drawn.
      if (!host.Progress(progressBase + done * progressSpan / (nx * ny))) return 0;

      const std::vector<uint8_t> argb = ToReversedArgb(tile.data(), rowStep, readW, readH);
      // The flip measures y down from the paper's top: on paper 792 high, 100 lands at 692. Saving
      // and restoring the state around each tile keeps the flips from adding up.
      context->SaveGState();
      context->TranslateCTM(0, paperHeight);
      context->ScaleCTM(1, -1);
      context->DrawImage({double(x), double(y), double(drawW), double(drawH)},
                         {readW, readH, size_t(readW) * 4, argb.data()});
      // The pixels are passed by pointer and argb ends with this iteration, so the drawing is
      // flushed while they still exist.
      context->Flush();
      context->RestoreGState();
    }
  }
  return 1;
}

int32_t RunPrintJob(CPrintPlugin& printer, qim::Picture* picture, PageLayout layout, int32_t dpi, PrintJobHost& host,
                    PrintPagePlan& plan) {
  PrintPlugInInterface* ops = printer.Ops();
  PMPrintSession session = printer.Session();
  if (!ops || !picture || !printer.pageFormat || !printer.printSettings) return 0;
  if (PMSessionValidatePageFormat(session, printer.pageFormat, nullptr) != kPMNoError) return 0;

  const int32_t pages = layout.columns * layout.rows;
  // Set before PrintSetup, because PrintDialog shows its page count from this range.
  if (PMSetPageRange(printer.printSettings, 1, uint32_t(std::max(pages, 1))) != kPMNoError) return 0;
  PMSetJobName(printer.printSettings, "Panorama");
  if (PMSessionValidatePrintSettings(session, printer.printSettings, nullptr) != kPMNoError) return 0;

  const int32_t confirmed = printer.PrintSetup();
  host.AfterDialog();
  if (confirmed != 0) return 0;

  PMResolution resolution;
  PMRect page, paper;
  // Measured only now, since the plan has to match the format as it stands after the dialog.
  PMGetResolution(printer.pageFormat, &resolution);
  PMGetAdjustedPageRect(printer.pageFormat, &page);
  PMGetAdjustedPaperRect(printer.pageFormat, &paper);
  printer.paperRect = paper;
  const PageGeometry geometry{picture->Width(),
                              picture->Height(),
                              int32_t(resolution.hRes),
                              int32_t(resolution.vRes),
                              int32_t(page.right - page.left),
                              int32_t(page.bottom - page.top)};
  // The origin of the paper is negated to give the margin: a paper.left of -18 becomes 18. A
  // failed plan returns before Begin, so no End is owed.
  if (!PlanPrintPages(geometry, layout, dpi, int32_t(-paper.left), int32_t(-paper.top), plan)) return 0;

  host.Begin();
  int32_t completed = 0;
  OSStatus written = kPMNoError;  // told after the progress window has gone
  if (ops->BeginDocument(printer.Instance(), printer.printSettings, printer.pageFormat) != 0) {
    host.ShowError(kMsgPrintFailed);
  } else {
    host.MergeLayers();
    const double paperHeight = paper.bottom - paper.top;
    completed = 1;
    for (int32_t k = 0; k < plan.pages; ++k) {
      if (ops->BeginPage(printer.Instance(), printer.pageFormat) != kPMNoError) continue;
      CGContextRef context = nullptr;
      const bool contextMade = ops->PageContext(printer.Instance(), &context) == kPMNoError && context;
      // Three pages have bases 0, 33 and 66 and a span of 33, so the last one ends at 99. A
      // pending cancel or a missing context stops the job without calling PrintPict.
      const bool stop = host.CancelPending() || !contextMade ||
                        !PrintPict(context, &plan.dest[size_t(k)], picture, &plan.pict[size_t(k)], k * 100 / plan.pages,
                                   100 / plan.pages, 1, paperHeight, host);
      // A page that was begun is also ended when drawing stopped, and so is the document after the
      // loop.
      ops->EndPage(printer.Instance());
      if (stop) {
        completed = 0;
        break;
      }
    }
    ops->EndDocument(printer.Instance());
    host.RemoveMergedLayers();
    // Asked after EndDocument, so that an error met while finishing the output counts as well. A
    // job already stopped keeps its 0 and shows no write error.
    if (const OSStatus error = PMSessionError(session); completed && error != kPMNoError) {
      completed = 0;
      written = error;
    }
  }
  host.End();
  if (written != kPMNoError) {
    // "PDF file" is always the last destination; a printer's spool file is no file of the user's.
    const bool toFile = session->currentPrinter >= 0 && size_t(session->currentPrinter) + 1 == session->printers.size();
    host.ShowWriteError(toFile ? printer.printSettings->outputFile : std::string(), int32_t(written));
  }
  return completed;
}

}  // namespace app::edit::print
