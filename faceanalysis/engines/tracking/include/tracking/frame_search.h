// The search of one frame for one orientation: scales from large to small, the central region
// first and the border bands only when that did not end the search, then the end of the frame.
//
// The per-scale helpers live in frame_search.cpp, one for all orientations each, with the
// orientation code as a member of the scan:
//   SearchCentre          = SearchLoopBasingonFeature_center23 (orientation 1 runs the same search)
//   SearchBorder          = SearchLoopBasingonFeature_around1 and SearchLoopBasingonFeature_around23
//   Scan::Candidates      = GetFaceCandidates (orientation 1) and GetFaceCandidates23 (2 and 3)
#pragma once

#include <stdint.h>

#include <functional>

#include "tracking/association.h"
#include "tracking/lut_cascade.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0, or 4 when its working blocks (per-face levels, child storage, sequences) cannot be made.
int32_t fpzf_zfHaarDetectObjects(MHandle pool, TrackedFaceList* list, FaceEngineState* state, LutHaarCascade* cascade,
                                 FaceTrackResult* result, CvMemStorage* storage, int32_t orientation,
                                 ZmfpafCallback callback, void* userData);

#ifdef __cplusplus
}
#endif

namespace zf {

// One scale's candidates handed to the cascade: which search, the level, how many windows
// survived the cheap tests, and whether the association then said stop.
enum class SearchArea { kCentre, kBorder };
struct ScaleEvaluation {
  SearchArea area;
  int32_t level;
  int32_t candidates;
  bool stop;
};
using SearchObserver = std::function<void(const ScaleEvaluation&)>;

// fpzf_zfHaarDetectObjects, telling the observer (when set) of every scale the cascade is run
// on. It is told once a scale, never per window, so watching leaves the search's speed alone.
int32_t HaarDetectObjects(MHandle pool, TrackedFaceList* list, FaceEngineState* state, LutHaarCascade* cascade,
                          FaceTrackResult* result, CvMemStorage* storage, int32_t orientation, ZmfpafCallback callback,
                          void* userData, const SearchObserver& observer);

// The largest scale the picture allows and its level: s0 = the largest power of 1.2 below
// (min(W, H) - 1) / 20, level0 = its index in the cascade (levels - 1 - exponent). A picture
// whose smaller side is 21 pixels or less gives s0 < 1: no scale to search.
void LargestScale(int32_t W, int32_t H, int32_t levels, int32_t* level0, double* s0);

// The scale of a level: 1.2^(levels - 1 - level), exactly 1.0 at the last level. Levels are
// counted rather than the scale divided down, whose rounding would end below 1.0 and skip the
// smallest windows.
double LevelScale(int32_t level, int32_t levels);

// The scale level nearest a face of the given size (the smaller scale on a tie).
int32_t FaceLevel(int32_t faceSize, int32_t level0, double s0);

// Whether a window at this level is examined where the search map holds cell: never on 0; near
// tracked face k (cell k + 2) only within 2 levels of that face's level; on free cells, while a
// face is tracked (smallestFaceLevel <= levels), only up to 3 levels above the smallest face level.
bool SearchMapAllows(uint8_t cell, int32_t level, const int32_t* faceLevels, int32_t smallestFaceLevel, int32_t levels);

}  // namespace zf
