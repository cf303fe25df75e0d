// The cheap tests a search window passes before the cascade (edge energy on a coarse edge map,
// a six-segment brightness test), the contrast normaliser, and the cascade evaluation.
#pragma once

#include <stdint.h>

#include "tracking/association.h"
#include "tracking/lut_cascade.h"

#ifdef __cplusplus
extern "C" {
#endif

// Builds the edge map of the orientation (1 upright: horizontal lines in cells of 2 x 3 pixels;
// 2, 3: vertical lines in cells of 3 x 2) from the sum image, and its integral.
void fpzf_GetHaarEdgeSumMap(FaceEngineState* state, int32_t orientation);

// 1 when the window's edge energy in the edge-sum image exceeds the threshold.
int32_t zfHaarEdge(const WorkImage* edgeSum, int32_t x, int32_t y, int32_t w, int32_t threshold, int32_t upright);

// The 12 sum-image element offsets of the six-segment grid of a window of size w.
void PreCalculateSigFilter(int32_t grid[12], int32_t w, const WorkImage* sum);
void PreCalculateSigFilter23(int32_t grid[12], int32_t w, const WorkImage* sum, int32_t orientation);
int32_t zfSixSeg1_feature(const int32_t grid[12], const int32_t* sum, int32_t windowIndex);
int32_t zfSixSeg23_feature(const int32_t grid[12], const int32_t* sum, int32_t windowIndex, int32_t orientation);

// Fills the normaliser of each candidate; the scale's normalisation corners must be set.
void ComputeInvVar(const LutHaarCascade* cascade, const FaceEngineState* state, int32_t scaleIndex,
                   WindowCandidate* candidates, int32_t count);

// Runs the cascade on every candidate; each window passing all stages is pushed as a raw hit
// and handed to the association. Non-null when the association says stop.
void* FaceBasedSearching(MHandle pool, const LutHaarCascade* cascade, const WindowCandidate* candidates, int32_t count,
                         CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, int32_t windowSize, int32_t scaleIndex,
                         FaceEngineState* state, TrackedFaceList* list, FaceTrackResult* result,
                         ZmfpafCallback callback, void* userData);
void* FaceBasedSearching23(MHandle pool, const LutHaarCascade* cascade, const WindowCandidate* candidates,
                           int32_t count, CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, int32_t windowSize,
                           int32_t scaleIndex, FaceEngineState* state, TrackedFaceList* list, FaceTrackResult* result,
                           ZmfpafCallback callback, void* userData, int32_t orientation);

#ifdef __cplusplus
}
#endif
