#include <cstring>

#include "cascade/window_grouping.h"
#include "detection_steps.h"
#include "track_table.h"
#include "tracking/opencv_boundary.h"

namespace {

using namespace lutcascade;
using namespace zssd;

constexpr int32_t kLargestScale = 4;

// The first track of the previous call not yet taken in this one that the face overlaps; -1
// when none.
int32_t MatchTrack(const ZssdTrackTable& t, const FaceRect16& face) {
  for (int32_t j = 0; j < t.prevFaceCount && j < kZssdTracks; ++j) {
    const FaceRect16& p = t.prevRects[j];
    if (!t.matched[j] &&
        isValidOverlapping(p.left, p.top, p.right, p.bottom, face.left, face.top, face.right, face.bottom))
      return j;
  }
  return -1;
}

// The lowest slot not taken in this call (there is one: at most 20 faces).
int32_t FreeSlot(const ZssdTrackTable& t) {
  int32_t k = 0;
  while (k < kZssdTracks - 1 && t.matched[k]) ++k;
  return k;
}

// Moves the tracks of this call to the lowest slots, keeping their order.
void Compact(ZssdTrackTable& t) {
  for (int32_t k = 0; k < kZssdTracks; ++k) {
    if (t.matched[k]) continue;
    int32_t m = k + 1;
    while (m < kZssdTracks && !t.matched[m]) ++m;
    if (m == kZssdTracks) break;
    MoveTrack(t, m, k);
    t.matched[m] = 0;
  }
}

void ClearMatched(ZssdTrackTable& t) {
  std::memset(t.matched, 0, size_t(t.matchedBytes));
}

}  // namespace

int32_t ZSSD_SmileDetect(MHandle pool, ZssdEngine* engine, const EngineOffscreen* picture, const FaceList* faces,
                         ZssdResult* result, EngineCancelProc cancel, void* user) {
  if (!ValidDetection(pool, engine, picture, faces, result)) return kBadParameter;
  ZssdTrackTable& t = *engine->tracks;
  const int32_t code = zf::GuardEngineCall(kNoMemory, [&]() -> int32_t {
    ZssdSettings& st = *engine->settings;
    st.sequenceMode = 1;
    if (!PrepareResult(pool, engine, faces, result)) return kNoMemory;
    constexpr int32_t w = kZssdWorkingSlot;
    for (int32_t i = 0; i < faces->count; ++i) {
      const FaceRect16& face = faces->rects[i];
      const int32_t orient = faces->orients[i];
      const int32_t track = MatchTrack(t, face);
      int32_t scale = kLargestScale;
      bool kidMode = false;
      if (track >= 0) {
        t.matched[track] = 1;
        scale = t.trackScale[track];
        st.kidPass = t.trackKid[track];
        kidMode = st.kidPass != 0;
        CopyHistory(t, track, w, kidMode);
      } else {
        st.kidPass = 0;
        ClearHistories(t, w);
      }
      const MouthRegion region = ConvertMouth(engine, picture, face, orient);
      if (Cancelled(cancel, user)) return kCancelled;
      if (region.RW < 1 || region.RH < 1) continue;
      st.scaleIndex = scale;
      CvSeq* found = nullptr;
      if (st.kidPass) {
        found = zfSmileDetect_State(engine, pool, &result->codes[i], cancel, user);
        st.kidPass = 0;
      } else {
        found = zfSmileDetect_State(engine, pool, &result->codes[i], cancel, user);
        if (found && found->total == 0 && st.kidsPriority) st.kidPass = 1;
      }
      if (!found) return kNoMemory;
      if (Cancelled(cancel, user)) return kCancelled;
      // The scale walks down after an empty search, unless the kid cascade is due next.
      if (found->total == 0 && !st.kidPass) scale = scale == 0 ? kLargestScale : scale - 1;
      const int32_t slot = track >= 0 ? track : FreeSlot(t);
      t.prevRects[slot] = face;
      t.trackScale[slot] = scale;
      t.trackKid[slot] = st.kidPass;
      if (track >= 0) {
        CopyHistory(t, w, slot, kidMode);
      } else {
        // Both: the slot may still hold the kid history of a track that left.
        CopyHistory(t, w, slot, false);
        CopyHistory(t, w, slot, true);
        t.matched[slot] = 1;
      }
      RecordSmile(result, i, found, region, orient);
    }
    t.prevFaceCount = faces->count;
    Compact(t);
    ClearMatched(t);
    return Cancelled(cancel, user) ? kCancelled : 0;
  });
  // A cancelled call must not hide its tracks from the next one.
  if (code != 0) ClearMatched(t);
  return code;
}

int32_t ZSSD_ResestEngine(ZssdEngine* engine) {
  if (!engine) return kBadParameter;
  ZssdSettings& st = *engine->settings;
  st.kidsPriority = 1;
  st.kidPass = 0;
  st.scaleIndex = 0;
  st.sequenceMode = 0;
  ResetTrackTable(engine->tracks);
  return 0;
}
