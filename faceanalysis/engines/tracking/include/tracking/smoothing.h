// Smoothing of tracked faces and their report as squares.
#pragma once

#include "tracking/engine_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Smooths the size and centre of every face measured in this frame (found flag 1 becomes 2) and
// writes the reported faces into result as squares of the smoothed size around the smoothed
// centre, clipped to the working picture, in working coordinates; count at most the face-out
// number.
void fpzf_zfExpSmooth(FaceTrackResult* result, TrackedFaceList* list, const FaceEngineState* state);

#ifdef __cplusplus
}
#endif
