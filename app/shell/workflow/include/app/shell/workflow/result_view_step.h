// The result view (steps 3 and 4) as the other steps and the plug-in bindings reach it, and how
// a finished panorama enters it, whoever brings it (a stitch, the video plug-in, the manual seam
// step, an opened file). Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/shared/geometry_types.h"
#include "app/shell/pictures/dib.h"
#include "qim/picture/picture.h"

struct ResultArrival {
  // The result: an engine's DIB, or a picture (which stays the caller's).
  DIBHandle dib = nullptr;
  qim::Picture* picture = nullptr;
  // Its crop rectangle in picture pixels; empty for an opened file.
  SRect32 crop{};
  // 1 for stitched, video and manually edited results (the photos are known), 0 for a file.
  int32_t canBack = 1;
  // A re-stitch of the result on show (the manual seam step's Done): the turns and the crop the
  // person applied to it are applied again to this one, and Restore stays as it was.
  bool keepEdits = false;
  // After a stitch: releases the engine's result once it is written.
  std::function<void()> releaseEngineResult;
};

class CStitch;

// A finished stitch as the view takes it, with the stitcher's crop rectangle (none without a
// stitcher) and Back allowed: the stitcher's result `dib`, released once written, or else
// `picture` (the manual seam step's edit of it, which stays the caller's).
ResultArrival StitchedArrival(CStitch* stitch, DIBHandle dib, qim::Picture* picture = nullptr);

class IResultViewStep {
 public:
  virtual ~IResultViewStep() = default;
  // Writes the result as the result file, sets its crop rectangle, releases the engine's result,
  // reads the file back as the view's picture, allows Back or not, and hands the unsaved flag to
  // the controller (a result with known photos is unsaved, an opened file is not). 0 when the
  // result could not be written or read (the user was told).
  virtual int32_t ShowResult(const ResultArrival& arrival) = 0;
  // Takes back a picture the view handed out to another step (its reference, or the crop that
  // shares the view picture's layers).
  virtual void FreeResultPict(qim::Picture* picture) = 0;
  // Save through the export dialog; the second stage's result (0 when cancelled).
  virtual int32_t SavePanorama() = 0;
  // Drops the result as Start over does, without asking.
  virtual void ClearForNewResult() = 0;
  // Reads the result file (1) or the picture parked while the manual seam step ran (0) as the
  // view's picture; 0 (the user told, the file closed and deleted) when it cannot be read.
  virtual int32_t SetStitchPict(int32_t fromResultFile) = 0;
};

// Activates the view step (OP_VIEW or OP_VIEW_V) and shows the result there; for a file both
// views first drop what they showed, as Start over does. The engine's result is released in
// every case. The step, or null when it has no result view or the result could
// not be written or read (the user was told).
IResultViewStep* EnterResultView(int32_t step, const ResultArrival& arrival);
