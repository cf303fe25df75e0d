/*
 * Builds and frees the smile engine, runs the still-picture detection, and holds the steps that
 * the sequence detection shares with it. For each face the mouth region is converted into the
 * engine's one working image, searched with the smile cascade and, when that finds nothing and the
 * priority is set, with the kid cascade. The first window found is mapped back to picture pixels.
 * The result points at arrays the engine owns, which stay valid until its next detection or its
 * release.
 */
#include "smile/zssd.h"

#include "cascade/engine_support.h"
#include "detection_steps.h"
#include "smile/smile_tables.h"
#include "track_table.h"
#include "tracking/opencv_boundary.h"

namespace zssd {

// Runs before the engine or the result is touched, so a refused call leaves the caller's result as
// it was.
bool ValidDetection(MHandle pool, const ZssdEngine* engine, const EngineOffscreen* picture, const FaceList* faces,
                    const ZssdResult* result) {
  return pool && engine && result && lutcascade::ValidDetectionInput(picture, faces);
}

// Frees the arrays of the previous detection, so pointers kept from an earlier result are dead
// after this. The engine takes the new pointers even when they are null, so a failed call leaves
// no stale pointer to be freed twice.
bool PrepareResult(MHandle pool, ZssdEngine* e, const FaceList* faces, ZssdResult* result) {
  const auto n = uint32_t(faces->count);
  MMemFree(pool, e->resultRects);
  MMemFree(pool, e->resultCodes);
  e->resultRects = static_cast<FaceRect16*>(MMemAlloc(pool, n * sizeof(FaceRect16)));
  e->resultCodes = static_cast<int32_t*>(MMemAlloc(pool, n * sizeof(int32_t)));
  *result = {e->resultRects, e->resultCodes, faces->count, 0};
  // The result is already filled in here, so after a failure it has the face count but may have
  // null arrays.
  if (!e->resultRects || !e->resultCodes) return false;
  MMemSet(e->resultRects, 0, n * sizeof(FaceRect16));
  MMemSet(e->resultCodes, 0, n * sizeof(int32_t));
  // Ends the life of the sequences made by earlier searches; the storage keeps its memory for
  // reuse.
  cvClearMemStorage(e->storage);
  return true;
}

// Overwrites the working image, so a face has to be searched before the next one is converted. The
// region can be empty; callers test RW and RH before they search.
MouthRegion ConvertMouth(ZssdEngine* e, const EngineOffscreen* picture, const FaceRect16& face, int32_t orient) {
  const MouthRegion m = MouthRegionOf(face, orient, picture->width, picture->height);
  zfCvtSizeColor(e->workImage, m.X, m.Y, m.RW, m.RH, picture, 0, orient);
  return m;
}

// With no window the rectangle keeps its zeros and the count is unchanged. The face's code is
// written by the search, not here.
void RecordSmile(ZssdResult* result, int32_t face, CvSeq* found, const MouthRegion& region, int32_t orient) {
  if (found->total < 1) return;
  const auto* w = reinterpret_cast<const lutcascade::WindowRect*>(cvGetSeqElem(found, 0));
  result->rects[face] = SmileRectInPicture(region, *w, orient);
  ++result->smileCount;
}

}  // namespace zssd

namespace {

using namespace lutcascade;
using namespace zssd;

// Five scales give the indices 0 to 4; the sequence detection starts its walk at 4.
constexpr int32_t kSmileCascadeScales = 5, kOpenScales = 6;

// The models' tables and settings. The adult models share one table and evaluate a different
// number of its S stages.
struct Model {
  const int32_t* table;
  int32_t stagesLess;  // smileStages = S - stagesLess
  int32_t kidMinCount;
  int32_t kidsPriority;
};
// The row number is the model number. The loader is given the length of cascSmile26 for each row,
// so an adult table added here must have that same length.
const Model kModels[] = {
    {cascSmile26, 1, 3, 1}, {cascSmile26, 0, 4, 1}, {cascSmile27, 1, 4, 1},
    {cascSmile28, 2, 4, 1}, {cascSmile30, 3, 4, 0},
};

// Also takes a partly built engine, whose missing parts are null. The engine's own block is left
// to the caller.
void FreeEngine(MHandle pool, ZssdEngine* e) {
  FreeCascade(&e->smileCascade, pool);
  FreeCascade(&e->kidCascade, pool);
  FreeCascade(&e->openCascade, pool);
  MMemFree(pool, e->settings);
  MMemFree(pool, e->resultRects);
  MMemFree(pool, e->resultCodes);
  MMemFree(pool, e->tracks);
  zfReleasePoolImage(pool, &e->workImage);
  zfReleasePoolImage(pool, &e->sumImage);
  zfReleasePoolImage(pool, &e->sqsumImage);
  // The storage goes back through OpenCV, not to the pool.
  if (e->storage) cvReleaseMemStorage(&e->storage);
  *e = {};
}

// Ties a cascade to the engine's integral images, so a cascade put in later has to be bound again.
void Bind(ScaledLutCascade* c, const ZssdEngine& e) {
  zfInitialOneTimeForSetImages(c, e.sumImage, e.sqsumImage, 1.15f, kSmileCascadeScales, 3);
  zfInitialSetImagesFix(c, e.sumImage, e.sqsumImage, factorTable115, kSmileCascadeScales, 3);
}

}  // namespace

int32_t ZSSD_InitSmileEngine(MHandle pool, ZssdEngine** out, int32_t model) {
  if (!pool || !out || model < 0 || model > 4) return kBadParameter;
  return zf::GuardEngineCall(kNoMemory, [&]() -> int32_t {
    const Model& m = kModels[model];
    // Parts are gathered in a local, so `*out` is written only on success.
    ZssdEngine parts{};
    parts.settings = static_cast<ZssdSettings*>(MMemAlloc(pool, sizeof(ZssdSettings)));
    parts.kidCascade =
        zfLoadHidScaledHaarCascade(cascKidSmileOnly32, cascKidSmileOnly32Words, kSmileCascadeScales, pool);
    parts.smileCascade = zfLoadHidScaledHaarCascade(m.table, cascSmile26Words, kSmileCascadeScales, pool);
    parts.openCascade =
        zfLoadHidScaledHaarCascade(cascSmileopen_state_retrain, cascSmileopen_state_retrainWords, kOpenScales, pool);
    parts.workImage = zfCreatePoolImage(pool, kWorkWidth, kWorkHeight, kWorkDepth8U);
    // Integral images need one more row and column than the picture, for the zero sums above and
    // left of the first pixel.
    parts.sumImage = zfCreatePoolImage(pool, kWorkWidth + 1, kWorkHeight + 1, kWorkDepth32S);
    parts.sqsumImage = zfCreatePoolImage(pool, kWorkWidth + 1, kWorkHeight + 1, kWorkDepth32S);
    parts.tracks = CreateTrackTable(pool);
    parts.storage = NewEngineStorage();
    auto* engine = static_cast<ZssdEngine*>(MMemAlloc(pool, sizeof(ZssdEngine)));
    // One test after all the allocations: a later, smaller block may have succeeded although an
    // earlier one failed.
    if (!parts.settings || !parts.kidCascade || !parts.smileCascade || !parts.openCascade || !parts.workImage ||
        !parts.sumImage || !parts.sqsumImage || !parts.tracks || !parts.storage || !engine) {
      MMemFree(pool, engine);
      FreeEngine(pool, &parts);  // every block already taken goes back
      return kNoMemory;
    }
    ZssdSettings& st = *parts.settings;
    st = {};
    st.model = model;
    // Leaving out last stages lets more windows through: model 3 evaluates two fewer than the
    // table has.
    st.smileStages = parts.smileCascade->tableStages - m.stagesLess;
    st.kidStages = parts.kidCascade->tableStages;
    st.smileMinCount = 3;
    st.kidMinCount = m.kidMinCount;
    st.kidsPriority = m.kidsPriority;
    Bind(parts.smileCascade, parts);
    Bind(parts.kidCascade, parts);
    Bind(parts.openCascade, parts);
    *engine = parts;
    *out = engine;
    return 0;
  });
}

// ZSSD_ResestEngine sets the priority to 1 whatever the model, so a caller wanting 0 calls this
// again after it.
int32_t ZSSD_SetKidsPriority(ZssdEngine* engine, int32_t flag) {
  if (!engine) return kBadParameter;
  engine->settings->kidsPriority = flag;
  return 0;
}

int32_t ZSSD_SmileDetect_STATICIMG(MHandle pool, ZssdEngine* engine, const EngineOffscreen* picture,
                                   const FaceList* faces, ZssdResult* result, EngineCancelProc cancel, void* user) {
  if (!ValidDetection(pool, engine, picture, faces, result)) return kBadParameter;
  return zf::GuardEngineCall(kNoMemory, [&]() -> int32_t {
    ZssdSettings& st = *engine->settings;
    // One engine can serve both detections, so each sets the mode on entry.
    st.sequenceMode = 0;
    if (!PrepareResult(pool, engine, faces, result)) return kNoMemory;
    for (int32_t i = 0; i < faces->count; ++i) {
      const int32_t orient = faces->orients[i];
      const MouthRegion region = ConvertMouth(engine, picture, faces->rects[i], orient);
      if (Cancelled(cancel, user)) return kCancelled;
      CvSeq* found = nullptr;
      // For an empty region `found` stays null and the code stays 0. A null from the search itself
      // means no memory.
      if (region.RW >= 1 && region.RH >= 1) {
        st.kidPass = 0;
        found = zfSmileDetect_State(engine, pool, &result->codes[i], cancel, user);
        if (!found) return kNoMemory;
        if (found->total == 0) {
          // May stay 1 after the last face; both detections set the flag anew for each face.
          st.kidPass = 1;
          if (st.kidsPriority) {
            found = zfSmileDetect_State(engine, pool, &result->codes[i], cancel, user);
            if (!found) return kNoMemory;
          }
        }
      }
      // A cancel here leaves the face's code written but its rectangle zero and the smile
      // uncounted.
      if (Cancelled(cancel, user)) return kCancelled;
      if (found) RecordSmile(result, i, found, region, orient);
    }
    return Cancelled(cancel, user) ? kCancelled : 0;
  });
}

int32_t ZSSD_UninitSmileEngine(MHandle pool, ZssdEngine** engine) {
  if (!pool || !engine) return kBadParameter;
  if (*engine) {
    // The parts are reached through the engine's block, so they go first.
    FreeEngine(pool, *engine);
    MMemFree(pool, *engine);
    *engine = nullptr;
  }
  return 0;
}
