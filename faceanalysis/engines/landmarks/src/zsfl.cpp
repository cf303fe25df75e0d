/*
 * Finds eyes and noses in given face rectangles: each search converts a region of the picture into
 * a small working image, scans it with a cascade and maps the largest detection back to picture
 * pixels. Eyes take two passes, first an eye band for the faces, then two eye regions for each
 * face that has a band. The engine record owns the cascades and result arrays, and results point
 * into it, so they last until the next search of the same kind or the engine's release. Searches
 * write to this shared state, so calls on one engine must not overlap.
 */
#include "landmarks/zsfl.h"

#include <algorithm>

#include "zsfl_regions.h"

namespace {

using namespace zsfl;

constexpr int32_t kBadParameter = 2;
constexpr int32_t kNoMemory = 4;

// A working image and a detection storage of one search, released together.
class Search {
 public:
  explicit Search(MHandle pool) : pool_(pool) {}
  ~Search() {
    zfReleasePoolImage(pool_, &image_);
    if (storage_) cvReleaseMemStorage(&storage_);
  }
  // 0, or the code of the part that could not be made.
  int32_t Make(int32_t width, int32_t height) {
    // cvCreateMemStorage can report failure by throwing; catching it here keeps the exception from
    // leaving through the extern "C" functions.
    try {
      storage_ = cvCreateMemStorage(0);
    } catch (...) {
      storage_ = nullptr;
    }
    if (!storage_) return kBadParameter;
    image_ = zfCreatePoolImage(pool_, width, height, kWorkDepth8U);
    return image_ ? 0 : kNoMemory;
  }
  WorkImage* image() { return image_; }
  // Sequences of earlier scans become invalid, but the Detection that Run copied out stays usable.
  void Clear() { cvClearMemStorage(storage_); }

  // Converts the region and scans it; found tells whether a detection came back (the largest,
  // the first among equal areas). 0, the conversion's code, or 4 when the scan could not run.
  int32_t Run(const EngineImageInfo& picture, const Region& r, int32_t orient, EclCascade* cascade, bool& found,
              Detection& best) {
    found = false;
    // Tiny faces lead here: an upright face 1 pixel high has a band of 1 >> 1 = 0 rows. That
    // counts as nothing found, not as an error.
    if (r.RW < 1 || r.RH < 1) return 0;
    if (const uint32_t code = ecl_zfResizeColor(&picture, image_, r.X, r.Y, r.RW, r.RH, orient))
      return static_cast<int32_t>(code);
    // A minimum of one neighbour asks for grouped detections. Null means the scan failed, whereas
    // an empty sequence is an ordinary miss.
    CvSeq* hits = ecl_HaarDetectObjects(image_, cascade, storage_, pool_, 1);
    if (!hits) return kNoMemory;
    found = LargestDetection(hits, best);
    return 0;
  }

 private:
  MHandle pool_;
  WorkImage* image_ = nullptr;
  CvMemStorage* storage_ = nullptr;
};

bool InsidePicture(const FaceRect16& f, const EngineImageInfo& picture) {
  // Corners are inclusive: in a picture 640 wide, 639 passes and 640 fails. Whether left lies
  // before right is not checked here.
  auto in = [](int32_t v, int32_t size) { return v >= 0 && v <= size - 1; };
  return in(f.left, picture.width) && in(f.right, picture.width) && in(f.top, picture.height) &&
         in(f.bottom, picture.height);
}

bool ValidCall(const ZsflEngine* engine, const EngineImageInfo* image, const FaceList* faces, const void* result) {
  if (!engine || !image || !faces || !result) return false;
  if (faces->count < 1 || faces->count > kZsflMaxFaces || !faces->rects || !faces->orients) return false;
  for (int32_t i = 0; i < faces->count; ++i)
    if (faces->orients[i] < 1 || faces->orients[i] > 3) return false;
  return true;
}

void LimitStages(EclCascade* c, int32_t stages) {
  // The limit is state kept in the cascade, so it is set before scanning; the minimum keeps it
  // within the stages the table has.
  c->stageCount = std::min(stages, c->tableStages);
}

// Steps 2-4 of the eye location: the eye band of every face.
int32_t FindBands(MHandle pool, ZsflEngine* e, const EngineImageInfo& picture, const FaceList& faces) {
  Search search(pool);
  if (const int32_t code = search.Make(80, 40)) return code;
  // Both arrays still hold the previous call's bands, and pairFound decides which faces get an eye
  // search.
  MMemSet(e->pairRects, 0, kZsflMaxFaces * 16);
  MMemSet(e->pairFound, 0, kZsflMaxFaces * 4);
  for (int32_t i = 0; i < faces.count; ++i) {
    const FaceRect16& f = faces.rects[i];
    // One corner outside the picture ends the whole call; as bands are sought before eyes, no eye
    // search has run by then.
    if (!InsidePicture(f, picture)) return kBadParameter;
    if (f.right - f.left + 1 <= 0 || f.bottom - f.top + 1 <= 0) continue;
    const int32_t orient = faces.orients[i];
    const Region r = BandRegion(f, orient);
    bool found = false;
    Detection best{};
    if (const int32_t code = search.Run(picture, r, orient, e->eyePairCascade, found, best)) return code;
    if (!found) continue;
    int32_t box[4];
    // The sizes must equal those given to Make, since MapBack derives its factors from them: an
    // upright region 160 wide gives 160 / 80 = 2, so x = 10 lands 20 pixels into the region.
    MapBack(r, 80, 40, orient, best, box);
    AsCorners(box, e->pairRects[i]);
    e->pairFound[i] = 1;
    search.Clear();
  }
  return 0;
}

// Step 5 for one face with a band.
int32_t FindEyes(MHandle pool, ZsflEngine* e, const EngineImageInfo& picture, const FaceRect16& f, int32_t orient,
                 const int32_t band[4], ZsflFaceEyes& eyes) {
  // For orientations 2 and 3 the face's horizontal axis runs along the picture's y, so widths are
  // taken from top and bottom.
  const bool upright = orient == 1;
  const int32_t bw = upright ? band[2] - band[0] + 1 : band[3] - band[1] + 1;
  const int32_t fw = upright ? f.right - f.left + 1 : f.bottom - f.top + 1;
  // For a face 100 wide the limit is (163800 + 2048) >> 12 = 40: a band of 40 is searched near
  // itself, one of 39 sends the search to the face's quadrants.
  const bool nearBand = UsesBand(bw, fw);
  const int32_t Ww = nearBand ? 65 : 60, Hw = nearBand ? 50 : 60;
  Search search(pool);
  if (const int32_t code = search.Make(Ww, Hw)) return code;
  LimitStages(e->openEyeCascade, kZsflOpenEyeStages);
  Region regions[2];
  if (nearBand)
    NearBand(band, orient, picture, regions);
  else
    Quadrants(f, orient, picture, regions);
  eyes.count = 0;
  for (const Region& r : regions) {
    bool found = false;
    Detection best{};
    if (const int32_t code = search.Run(picture, r, orient, e->openEyeCascade, found, best)) return code;
    // The closed-eye cascade runs only where the open-eye one found nothing, on the same region.
    if (!found) {
      search.Clear();
      if (const int32_t code = search.Run(picture, r, orient, e->closedEyeCascade, found, best)) return code;
    }
    // The count is also the next free slot, so an eye found only in the second region is stored in
    // eyes[0].
    if (found) MapBack(r, Ww, Hw, orient, best, eyes.eyes[eyes.count++]);
    search.Clear();
  }
  return 0;
}

void FreeParts(MHandle pool, ZsflEngine& parts) {
  void* blocks[] = {parts.eyePairCascade, parts.openEyeCascade, parts.closedEyeCascade, parts.pairRects,
                    parts.pairFound,      parts.faceEyes,       parts.eyeFlags,         parts.noseCascade,
                    parts.noseRects,      parts.noseFlags};
  for (void* block : blocks) MMemFree(pool, block);
  parts = ZsflEngine{};
}

}  // namespace

extern "C" int32_t ZSFL_InitialEngineWithTables(MHandle pool, const ZsflTables* tables, ZsflEngine** engine) {
  if (!tables || !engine) return kBadParameter;
  ZsflEngine parts{};
  parts.eyePairCascade = ecl_LoadLUTHidCascade(pool, tables->eyePair, tables->eyePairWords, 5, 0);
  parts.openEyeCascade =
      parts.eyePairCascade ? ecl_LoadLUTHidCascade(pool, tables->openEye, tables->openEyeWords, 6, 1) : nullptr;
  parts.closedEyeCascade =
      parts.openEyeCascade ? ecl_LoadLUTHidCascade(pool, tables->closedEye, tables->closedEyeWords, 6, 2) : nullptr;
  parts.noseCascade =
      parts.closedEyeCascade ? ecl_LoadLUTHidCascade(pool, tables->nose, tables->noseWords, 6, 3) : nullptr;
  if (!parts.noseCascade) {
    FreeParts(pool, parts);
    return kBadParameter;
  }
  // Blocks for ten entries each, such as 160 bytes for ten rectangles of four 32-bit values. The
  // searches clear kZsflMaxFaces entries, so the sizes must follow that constant.
  const uint32_t sizes[6] = {160, 40, 360, 40, 160, 40};
  void* arrays[6] = {};
  bool made = true;
  for (int k = 0; k < 6 && made; ++k) {
    arrays[k] = MMemAlloc(pool, sizes[k]);
    made = arrays[k] != nullptr;
    if (made) MMemSet(arrays[k], 0, sizes[k]);
  }
  // Stored even after a failed allocation, so that FreeParts releases the blocks that were made.
  parts.pairRects = static_cast<int32_t(*)[4]>(arrays[0]);
  parts.pairFound = static_cast<int32_t*>(arrays[1]);
  parts.faceEyes = static_cast<ZsflFaceEyes*>(arrays[2]);
  parts.eyeFlags = static_cast<int32_t*>(arrays[3]);
  parts.noseRects = static_cast<int32_t(*)[4]>(arrays[4]);
  parts.noseFlags = static_cast<int32_t*>(arrays[5]);
  auto* record = made ? static_cast<ZsflEngine*>(MMemAlloc(pool, sizeof(ZsflEngine))) : nullptr;
  if (!record) {
    FreeParts(pool, parts);
    return kNoMemory;
  }
  *record = parts;
  *engine = record;
  return 0;
}

extern "C" int32_t ZSFL_EyeCenterLocation(MHandle pool, ZsflEngine* engine, const EngineImageInfo* image,
                                          const FaceList* faces, ZsflEyeResult* result) {
  if (!ValidCall(engine, image, faces, result)) return kBadParameter;
  *result = {engine->faceEyes, engine->eyeFlags, faces->count, 0};
  // The result already points at these arrays, so stale eyes and flags must go before a search can
  // fail and return early.
  MMemSet(engine->faceEyes, 0, kZsflMaxFaces * sizeof(ZsflFaceEyes));
  MMemSet(engine->eyeFlags, 0, kZsflMaxFaces * 4);
  LimitStages(engine->eyePairCascade, kZsflEyePairStages);
  if (const int32_t code = FindBands(pool, engine, *image, *faces)) return code;
  for (int32_t i = 0; i < faces->count; ++i) {
    if (!engine->pairFound[i]) continue;
    ZsflFaceEyes& eyes = engine->faceEyes[i];
    if (const int32_t code =
            FindEyes(pool, engine, *image, faces->rects[i], faces->orients[i], engine->pairRects[i], eyes))
      return code;
    // A face with a single eye keeps that eye in faceEyes, but its flag stays 0 and it is not
    // counted.
    if (eyes.count == 2) {
      engine->eyeFlags[i] = 1;
      ++result->foundCount;
    }
  }
  return 0;
}

extern "C" int32_t ZSFL_NoseLocation(MHandle pool, ZsflEngine* engine, const EngineImageInfo* image,
                                     const FaceList* faces, ZsflNoseResult* result) {
  if (engine) LimitStages(engine->noseCascade, kZsflNoseStages);
  if (!ValidCall(engine, image, faces, result)) return kBadParameter;
  // Made before the result is filled in, so a failure here leaves the caller's result as it was.
  Search search(pool);
  if (const int32_t code = search.Make(60, 75)) return code;
  *result = {engine->noseRects, engine->noseFlags, faces->count, 0};
  MMemSet(engine->noseRects, 0, kZsflMaxFaces * 16);
  MMemSet(engine->noseFlags, 0, kZsflMaxFaces * 4);
  for (int32_t i = 0; i < faces->count; ++i) {
    const FaceRect16& f = faces->rects[i];
    if (!InsidePicture(f, *image)) return kBadParameter;
    const int32_t orient = faces->orients[i];
    // An inverted rectangle is not filtered out here; its region has sides below 1, which Run
    // reports as not found.
    const Region r = NoseRegion(f, orient);
    bool found = false;
    Detection best{};
    if (const int32_t code = search.Run(*image, r, orient, engine->noseCascade, found, best)) return code;
    if (!found) continue;
    int32_t box[4];
    MapBack(r, 60, 75, orient, best, box);
    AsCorners(box, engine->noseRects[i]);
    engine->noseFlags[i] = 1;
    ++result->foundCount;
    search.Clear();
  }
  return 0;
}

extern "C" int32_t ZSFL_UnInitialEngine(MHandle pool, ZsflEngine** engine) {
  // Since the pointer is nulled at the end, a second call with it returns 0 here.
  if (!engine || !*engine) return 0;
  FreeParts(pool, **engine);
  MMemFree(pool, *engine);
  *engine = nullptr;
  return 0;
}
