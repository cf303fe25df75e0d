/*
 * Runs the tracker on one picture, from the caller's pixels to rectangles in input coordinates.
 * ZMFPAF_FaceFeatureDetect checks the arguments, zfDetectFaceAndFeature decides between a
 * detection and a tracking frame and converts the picture, and DetectFace builds the integral
 * images and searches. Face list, frame counter and orientation live in the engine state and carry
 * over from call to call, so the order of steps within a frame matters.
 */
#include "tracking/frame_pipeline.h"

#include <cstring>

#include "mmem/zf_cv_alloc.h"
#include "tracking/association.h"
#include "tracking/colour_models.h"
#include "tracking/frame_input.h"
#include "tracking/frame_search.h"
#include "tracking/smoothing.h"
#include "tracking/window_tests.h"

namespace zf {

void EmptyList(FaceEngineState& state, TrackedFaceList& list) {
  for (int32_t i = 0; i < state.maxFaces; ++i) {
    list.confirmation[i] = list.foundFlag[i] = list.slotInUse[i] = list.histogramSlot[i] = 0;
    list.reported[i] = list.framesWithoutDetection[i] = 0;
  }
  list.count = 0;
  state.frameCounter = 0;
  // Modes 1 to 3 restart upright, 4 and 5 at their turned code; mode 6 keeps its code, which the
  // caller supplies for each frame.
  if (state.orientationMode <= 3) state.orientationCode = 1;
  if (state.orientationMode == 4) state.orientationCode = 2;
  if (state.orientationMode == 5) state.orientationCode = 3;
}

namespace {

void ScaleResult(FaceTrackResult& result, float fx, float fy, bool toInput) {
  for (int32_t k = 0; k < result.count; ++k) {
    FaceRect16& r = result.rects[k];
    if (toInput)
      r = {static_cast<int32_t>(r.left * fx), static_cast<int32_t>(r.top * fy), static_cast<int32_t>(r.right * fx),
           static_cast<int32_t>(r.bottom * fy)};
    else
      r = {static_cast<int32_t>(r.left / fx), static_cast<int32_t>(r.top / fy), static_cast<int32_t>(r.right / fx),
           static_cast<int32_t>(r.bottom / fy)};
  }
}

}  // namespace

bool ComputeIntegrals(MHandle pool, FaceEngineState& state) {
  WorkImage& sqsum = *state.sqsum;
  const size_t elements = size_t(sqsum.width) * sqsum.height;
  // cvIntegral delivers squared sums as doubles, so they go through a temporary buffer before
  // being stored at the depth of sqsum.
  void* squares = zf_cvAlloc(pool, elements * sizeof(double));
  if (!squares) return false;
  CvMat grey = WorkImageAsMat(*state.grey), sum = WorkImageAsMat(*state.sum);
  CvMat doubles = cvMat(sqsum.height, sqsum.width, CV_64FC1, squares);
  try {
    cvIntegral(&grey, &sum, &doubles);
  } catch (...) {
    // The buffer has to be given back on this path too, as the exception skips the normal release.
    zf_cvFree(pool, &squares);
    return false;
  }
  const auto* from = static_cast<const double*>(squares);
  for (int32_t y = 0; y < sqsum.height; ++y) {
    uint8_t* row = sqsum.pixels + int64_t{y} * sqsum.rowStep;
    for (int32_t x = 0; x < sqsum.width; ++x) {
      const auto value = static_cast<int64_t>(from[size_t(y) * sqsum.width + x]);
      if (sqsum.depth == kWorkDepth64S)
        reinterpret_cast<int64_t*>(row)[x] = value;
      else
        reinterpret_cast<uint32_t*>(row)[x] = static_cast<uint32_t>(value);
    }
  }
  zf_cvFree(pool, &squares);
  return true;
}

// Mode 1 cycles 1, 2, 3. Mode 2 returns to upright between turned tries and remembers the last
// one, giving 1, 3, 1, 2, 1, 3 and so on. Other modes keep their code.
void NextOrientation(FaceEngineState& state) {
  const int32_t code = state.orientationCode;
  if (state.orientationMode == 1) {
    state.orientationCode = code == 1 ? 2 : code == 2 ? 3 : 1;
  } else if (state.orientationMode == 2) {
    if (code != 1) {
      state.orientationCode = 1;
    } else {
      state.orientationCode = state.alternateOrientation == 3 ? 2 : 3;
      state.alternateOrientation = state.orientationCode;
    }
  }
}

}  // namespace zf

extern "C" {

int32_t DetectFace(MHandle pool, ZmfpafHandle* handle, FaceEngineState* state, TrackedFaceList* list,
                   FaceTrackResult* result, ZmfpafCallback callback, void* userData) {
  using namespace zf;
  if (!handle->cascade) return 4;
  CvMemStorage* storage = CreateSequenceStorage(kStorageBlockBytes);
  if (storage && ComputeIntegrals(pool, *state)) {
    int32_t searched = 0;
    const int32_t code = state->orientationCode;
    if (code >= 1 && code <= 3) {
      // Depends on the orientation, so it is rebuilt before the search that reads it.
      fpzf_GetHaarEdgeSumMap(state, code);
      searched =
          fpzf_zfHaarDetectObjects(pool, list, state, handle->cascade, result, storage, code, callback, userData);
    }
    if (searched <= 0) {
      // The orientation changes only while no face is tracked; known faces keep the one they were
      // found in.
      if (list->count == 0) NextOrientation(*state);
      fpzf_zfExpSmooth(result, list, state);
    }
  }
  ReleaseSequenceStorage(&storage);
  return HistogramMaintenance(state, list);
}

int32_t zfDetectFaceAndFeature(MHandle pool, ZmfpafHandle* handle, const uint8_t* pixels, FaceTrackResult* result,
                               int32_t orientationCode, ZmfpafCallback callback, void* userData) {
  using namespace zf;
  if (!handle || !handle->state || !handle->faces) return 2;
  if (!handle->cascade) return 4;
  FaceEngineState& state = *handle->state;
  TrackedFaceList& list = *handle->faces;
  if (state.orientationMode == 6)
    state.orientationCode = orientationCode >= 1 && orientationCode <= 3 ? orientationCode : 1;
  // Only the pointer is stored, so the caller's buffer must stay valid throughout the call.
  state.input->pixels = const_cast<uint8_t*>(pixels);
  float fx, fy;
  InputFactors(state, &fx, &fy);
  // The previous rectangles arrive in input pixels and are worked on in grey pixels: at a factor
  // of 2, left 100 becomes 50 here and 100 again at the end.
  if (result->count > 0) ScaleResult(*result, fx, fy, false);
  if (state.frameCounter > state.trackingFrameNumber) state.frameCounter = 0;
  // With trackingFrameNumber 3 the counter runs 0 to 3, so every fourth frame looks for new faces
  // unless the counter is reset earlier. An empty list forces a detection frame, a full one rules
  // it out.
  const bool detectionFrame = list.count < state.maxFaces && (state.frameCounter == 0 || list.count == 0);
  ConvertFrame(state, list, detectionFrame);
  const int32_t status = DetectFace(pool, handle, &state, &list, result, callback, userData);
  ++state.frameCounter;
  if (result->count > 0) ScaleResult(*result, fx, fy, true);
  return status;
}

int32_t ZMFPAF_FaceFeatureDetect(MHandle pool, ZmfpafHandle* handle, const uint8_t* pixels, FaceTrackResult* result,
                                 int32_t orientationCode, ZmfpafCallback callback, void* userData) {
  // A result without its rectangle array (not the one made with the engine) cannot take faces.
  if (!handle || !pixels || !result || !result->rects || !handle->state || !handle->faces) return 2;
  return zf::GuardEngineCall(4, [&] {
    // Without tracking frames each call starts from an empty list; this must happen before the
    // frame type is decided from that list.
    if (handle->state->trackingFrameNumber == 0 && handle->faces->count > 0)
      zf::EmptyList(*handle->state, *handle->faces);
    return zfDetectFaceAndFeature(pool, handle, pixels, result, orientationCode, callback, userData);
  });
}

}  // extern "C"
