// How an opened panorama file enters the result view (see EnterResultView in the workflow for
// the others), and the result view's place in the workflow's step table.
#pragma once

#include <cstdint>

#include "qim/picture/picture.h"

// Enters a panorama picture opened from a file (the picture stays the caller's): message 181
// when it is narrower than 200 pixels; a picture higher than wide is a vertical panorama
// (step 4), else a horizontal one (step 3); the crop frame covers it and Back is off. 1 when
// it was shown.
int32_t EnterOpenedPanorama(qim::Picture* picture);

// Asks for a panorama file, takes its resolution and enters it as EnterOpenedPanorama does;
// message 226 when it cannot be opened.
int32_t OpenPanoramaIntoView();

// The result view's panel for steps 3 and 4 in the workflow's step table.
void RegisterResultViewStep();
