// From accepted cascade windows to faces: agreeing windows merge into detections, detections are
// matched to tracked faces or admitted as new faces, and the end of a frame settles the faces
// that no merged detection found.
#pragma once

#include "tracking/detection_sequences.h"
#include "tracking/engine_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Called right after a raw hit was pushed: groups it with an earlier agreeing hit, matches the
// merged detections to faces not yet found in this frame, admits new faces by the face-out
// priority, and tells the callback of changes. Non-null when the search may stop.
void* GroupSeqEleandDataAssociation(MHandle pool, CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, FaceEngineState* state,
                                    TrackedFaceList* list, FaceTrackResult* result, ZmfpafCallback callback,
                                    void* userData);

// Keeps in rawHits only the hits that were never merged, in order, as squares (height = width).
void PurifyFaceSeqEle(MHandle pool, CvSeq* rawHits, CvSeq* scratch);

#ifdef __cplusplus
}
#endif

namespace zf {

// The end of a frame's search. With hits in the frame: single hits matched to faces not found,
// colour tracking for the rest, compaction, new faces from single hits. Without: colour tracking
// of every tracked face, then compaction.
void EndOfFrameAssociation(MHandle pool, CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, FaceEngineState* state,
                           TrackedFaceList* list, bool anythingFound);

// Working-to-input factors: the zoom ratio, except format 10 which stretches one axis to 4:3.
inline void InputFactors(const FaceEngineState& state, float* fx, float* fy) {
  *fx = *fy = state.zoomRatio;
  if (state.format != 10) return;
  if (state.inputWidth > state.inputHeight)
    *fx =
        state.zoomRatio * 3.0f * static_cast<float>(state.inputWidth) / (4.0f * static_cast<float>(state.inputHeight));
  else
    *fy =
        state.zoomRatio * 3.0f * static_cast<float>(state.inputHeight) / (4.0f * static_cast<float>(state.inputWidth));
}

}  // namespace zf
