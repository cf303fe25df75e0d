// How a finished panorama enters the result view, whoever brings it (a stitch, the video
// plug-in, the manual seam step, an opened file), and the result view's place in the
// workflow's step table.
#pragma once

#include <cstdint>
#include <functional>

#include "app/shared/geometry_types.h"
#include "app/shell/pictures/dib.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "qim/picture/picture.h"

struct ResultArrival {
  // The result: an engine's DIB, or a picture (which stays the caller's).
  DIBHandle dib = nullptr;
  qim::Picture* picture = nullptr;
  // Its crop rectangle in picture pixels; empty for an opened file.
  SRect32 crop{};
  // 1 for stitched, video and manually edited results (the photos are known), 0 for a file.
  int32_t canBack = 1;
  // After a stitch: releases the engine's result once it is written.
  std::function<void()> releaseEngineResult;
};

// Activates the view step (OP_VIEW or OP_VIEW_V), writes the result as the result file, sets
// its crop rectangle, releases the engine's result, reads the file back as the view's picture,
// allows Back or not, and hands the unsaved flag to the controller (a result with known photos
// is unsaved, an opened file is not). The engine's result is released in every case. The
// panel, or null when the step has no result view or the result could not be written or read
// (the user was told).
CViewPanoramaPanel* EnterResultView(int32_t step, const ResultArrival& arrival);

// Enters a panorama picture opened from a file (the picture stays the caller's): message 181
// when it is narrower than 200 pixels; a picture higher than wide is a vertical panorama
// (step 4), else a horizontal one (step 3); the crop frame covers it and Back is off. 1 when
// it was shown.
int32_t EnterOpenedPanorama(qim::Picture* picture);

// Asks for a panorama file, takes its resolution and enters it as EnterOpenedPanorama does;
// message 226 when it cannot be opened.
int32_t OpenPanoramaIntoView();

// The result view's panel for steps 3 and 4 in the workflow's step table.
void RegisterResultViewPanels();
