// Following a face by its colours when no detection matched it, and closing the gaps of dropped
// faces in the tracked-face list.
#pragma once

#include "tracking/engine_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the low byte of ratios[bin] of every pixel of the inclusive rectangle into the
// back-projection image (pixels paired from the left edge for their chroma); nothing for an
// empty rectangle.
void zfGetBackProject(const FaceRect16* rect, WorkImage* backProjection, const int32_t* ratios, const WorkImage* uPlane,
                      const WorkImage* vPlane, const WorkImage* grey);

// Climbs the back-projection of the face's ratio table by mean shift (at most five moves, in all
// at most half the width) and checks the result for darkness and colour similarity. 1 when the
// face was followed (rect may have moved; a one-pixel move leaves it), 0 when lost (rect
// unchanged). Reads the sum image of the frame.
int32_t zfTrackFaceMeanshift(TrackedFaceList* list, FaceRect16* rect, int32_t slot, FaceEngineState* state);

// Moves the last found faces into the places of faces not found, so the found ones come first;
// the count becomes the number of found faces.
void MoveTrackHist(TrackedFaceList* list, const FaceEngineState* state);

#ifdef __cplusplus
}
#endif
