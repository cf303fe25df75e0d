// The document's frame (border and texts) as what leaves the program takes it: merged into the
// picture's layers for a save, print or order and taken out again after, so the steps keep
// showing it as overlays.
#pragma once

#include <cstdint>

#include "qim/picture/picture.h"

void MergeFrameInto(qim::Picture* picture);
void UnmergeFrameFrom(qim::Picture* picture);

// Saves `picture` with its frame through the save dialogs; answers the save's result (0 when
// cancelled) and marks the document saved when it succeeds.
int32_t SaveFramedPicture(qim::Picture* picture);

// Gives ordering a framed copy of `picture` from step `sourceStep` (ordering says itself when it
// is not available); `picture` keeps its frame as overlays.
void OrderFramedCopy(qim::Picture* picture, int32_t sourceStep);
