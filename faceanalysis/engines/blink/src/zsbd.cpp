/*
 * Owns the blink engine's life and its per-face loop. Init builds the cascade, the three images
 * and the storage that detection reuses for each area. Detect tries the first eye area of a face
 * and turns to the second only if the first shows no open eye, then maps the window back into the
 * picture and widens it across the face. The result arrays belong to the engine and are replaced
 * by each detection, so one engine cannot serve two detections at once.
 */
#include "blink/zsbd.h"

#include <cstring>

#include "blink/eye_area.h"
#include "blink/eye_table.h"
#include "cascade/engine_support.h"
#include "cascade/window_grouping.h"
#include "tracking/opencv_boundary.h"

namespace {

using namespace lutcascade;

using zsbd::kWorkHeight;
using zsbd::kWorkWidth;
using Region = zsbd::EyeArea;

constexpr int32_t kEyeCascadeScales = 6;
constexpr int32_t kBadParameter = 2, kNoMemory = 4, kCancelled = 6;

// Frees what the engine holds but not the struct itself, so it serves both the half-built local in
// Init and the pool block in Uninit.
void FreeEngine(MHandle pool, ZsbdEngine* e) {
  FreeCascade(&e->eyeCascade, pool);
  MMemFree(pool, e->resultRects);
  MMemFree(pool, e->resultCodes);
  zfReleasePoolImage(pool, &e->workImage);
  zfReleasePoolImage(pool, &e->sumImage);
  zfReleasePoolImage(pool, &e->sqsumImage);
  if (e->storage) cvReleaseMemStorage(&e->storage);
}

// The face's reported box: the eye box and its mirror across the face's centre line.
FaceRect16 Reported(const FaceRect16& f, const FaceRect16& e, int32_t orient, bool second) {
  // For an upright face from 100 to 200, an eye at 120 to 140 in the first area is reported as 120
  // to 180. In the second area, an eye at 160 to 180 gives the same span.
  if (!second) {
    if (orient == 1) return {e.left, e.top, f.left + f.right - e.left, e.bottom};
    if (orient == 2) return {e.left, f.top + f.bottom - e.bottom, e.right, e.bottom};
    return {e.left, e.top, e.right, f.top + f.bottom - e.top};
  }
  if (orient == 1) return {f.left + f.right - e.right, e.top, e.right, e.bottom};
  if (orient == 2) return {e.left, e.top, e.right, f.top + f.bottom - e.top};
  return {e.left, f.top + f.bottom - e.bottom, e.right, e.bottom};
}

bool Cancelled(EngineCancelProc cancel, void* user) {
  return cancel && cancel(0, user) == 1;
}

// Searches one eye area; 0 with found set, or the memory code.
int32_t SearchArea(MHandle pool, ZsbdEngine* e, const EngineOffscreen* picture, const Region& a, int32_t orient,
                   bool second, EngineCancelProc cancel, void* user, WindowRect& found, bool& any) {
  any = false;
  // Overwrites the shared working image, so a search must finish before the next area is
  // converted. The mirror flag has to agree with the one later given to EyeBoxInPicture.
  zfCvtSizeColor(e->workImage, a.X, a.Y, a.RW, a.RH, picture, second ? 1 : 0, orient);
  CvSeq* eyes =
      zfHaarDetectObjects(e->workImage, e->sumImage, e->sqsumImage, e->eyeCascade, e->storage, 0, pool, cancel, user);
  if (!eyes) return kNoMemory;
  if (eyes->total > 0) {
    // Copied out by value, because the sequence lies in storage that the next detection clears.
    found = *reinterpret_cast<const WindowRect*>(cvGetSeqElem(eyes, 0));
    any = true;
  }
  return 0;
}

}  // namespace

int32_t ZSBD_InitBlinkEngine(MHandle pool, ZsbdEngine** out) {
  if (!pool || !out) return kBadParameter;
  // The guard is given the memory code as its fallback, so an OpenCV failure inside is reported as
  // 4.
  return zf::GuardEngineCall(kNoMemory, [&]() -> int32_t {
    // Built in a local first, so *out is written only once every part exists.
    ZsbdEngine parts{};
    parts.eyeCascade = zfLoadHidScaledHaarCascade(cascEye, cascEyeWords, kEyeCascadeScales, pool);
    if (!parts.eyeCascade) return kNoMemory;
    parts.workImage = zfCreatePoolImage(pool, kWorkWidth, kWorkHeight, kWorkDepth8U);
    parts.sumImage = zfCreatePoolImage(pool, kWorkWidth + 1, kWorkHeight + 1, kWorkDepth32S);
    parts.sqsumImage = zfCreatePoolImage(pool, kWorkWidth + 1, kWorkHeight + 1, kWorkDepth32S);
    parts.storage = NewEngineStorage();
    auto* engine = static_cast<ZsbdEngine*>(MMemAlloc(pool, sizeof(ZsbdEngine)));
    if (!parts.workImage || !parts.sumImage || !parts.sqsumImage || !parts.storage || !engine) {
      MMemFree(pool, engine);
      FreeEngine(pool, &parts);  // every block already taken goes back
      return kNoMemory;
    }
    // The cascade is tied to this engine's own sum images. The base 1.15 and the 3 match the
    // factor 1.15^(s + 3) that EyeScanGrid uses to place the windows.
    zfInitialOneTimeForSetImages(parts.eyeCascade, parts.sumImage, parts.sqsumImage, 1.15f, kEyeCascadeScales, 3);
    zfInitialSetImagesFix(parts.eyeCascade, parts.sumImage, parts.sqsumImage, factorTable115, kEyeCascadeScales, 3);
    *engine = parts;
    *out = engine;
    return 0;
  });
}

int32_t ZSBD_BlinkDetect(MHandle pool, ZsbdEngine* engine, const EngineOffscreen* picture, const FaceList* faces,
                         ZsbdResult* result, EngineCancelProc cancel, void* user) {
  if (!pool || !engine || !result || !ValidDetectionInput(picture, faces)) return kBadParameter;
  return zf::GuardEngineCall(kNoMemory, [&]() -> int32_t {
    const int32_t n = faces->count;
    // From here on, the arrays handed out by the previous detection are no longer valid.
    MMemFree(pool, engine->resultRects);
    MMemFree(pool, engine->resultCodes);
    engine->resultRects = static_cast<FaceRect16*>(MMemAlloc(pool, uint32_t(n) * sizeof(FaceRect16)));
    engine->resultCodes = static_cast<int32_t*>(MMemAlloc(pool, uint32_t(n) * sizeof(int32_t)));
    *result = {engine->resultRects, engine->resultCodes, n, 0};
    if (!engine->resultRects || !engine->resultCodes) return kNoMemory;
    // Faces with no open eye, and those not reached before a cancel, keep these zeros.
    MMemSet(engine->resultRects, 0, uint32_t(n) * sizeof(FaceRect16));
    MMemSet(engine->resultCodes, 0, uint32_t(n) * sizeof(int32_t));
    // Cleared once per call, so the sequences of all faces in one detection pile up until the
    // next.
    cvClearMemStorage(engine->storage);
    for (int32_t i = 0; i < n; ++i) {
      const FaceRect16& face = faces->rects[i];
      const int32_t orient = faces->orients[i];
      WindowRect eye{};
      bool found = false, second = false;
      const Region a = zsbd::EyeAreaOf(face, orient, false);
      // A tiny face can round to an empty area: a width of 2 gives (2 * 2) / 5 = 0. Such an area
      // is skipped and counts as no eye found.
      if (a.RW >= 1 && a.RH >= 1) {
        if (Cancelled(cancel, user)) return kCancelled;
        if (const int32_t code = SearchArea(pool, engine, picture, a, orient, false, cancel, user, eye, found))
          return code;
      }
      Region b{};
      if (!found) {
        b = zsbd::EyeAreaOf(face, orient, true);
        if (Cancelled(cancel, user)) return kCancelled;
        if (b.RW >= 1 && b.RH >= 1) {
          if (const int32_t code = SearchArea(pool, engine, picture, b, orient, true, cancel, user, eye, found))
            return code;
          second = found;
        }
      }
      // A search stopped by the callback looks like one without an eye. This check reports it as
      // cancelled before the face gets a result.
      if (Cancelled(cancel, user)) return kCancelled;
      if (!found) continue;
      // The window only makes sense with the area it was found in, so the area and the mirror flag
      // are chosen together.
      const FaceRect16 box = zsbd::EyeBoxInPicture(second ? b : a, eye, orient, second);
      engine->resultRects[i] = Reported(face, box, orient, second);
      engine->resultCodes[i] = 1;
      ++result->openCount;
    }
    return 0;
  });
}

int32_t ZSBD_UninitBlinkEngine(MHandle pool, ZsbdEngine** engine) {
  if (!pool || !engine) return kBadParameter;
  // An engine pointer that is already null is accepted, and it is set to null after the release,
  // so a second call does nothing and returns 0.
  if (*engine) {
    FreeEngine(pool, *engine);
    MMemFree(pool, *engine);
    *engine = nullptr;
  }
  return 0;
}
