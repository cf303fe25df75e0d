// Making and releasing a face engine, its settings and its version.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mmem/zf_cv_alloc.h"
#include "tracking/engine_records.h"
#include "tracking/face_model_table.h"
#include "tracking/lut_cascade.h"
#include "tracking/opencv_boundary.h"
#include "tracking/zmfpaf.h"

// The documented 64-bit layouts.
static_assert(offsetof(FaceEngineState, zoomRatio) == 104 && offsetof(FaceEngineState, candidates) == 168 &&
              offsetof(FaceEngineState, groupTag) == 176 && sizeof(FaceEngineState) == 184);
static_assert(offsetof(TrackedFaceList, smoothedSize) == 16 && offsetof(TrackedFaceList, slotBase) == 128 &&
              offsetof(TrackedFaceList, ring) == 136);
static_assert(sizeof(WorkImage) == 32 && offsetof(WorkImage, pixels) == 24);
static_assert(sizeof(ZmfpafHandle) == 24 && sizeof(FaceTrackResult) == 16);

namespace {

enum Result : int32_t { kOk = 0, kNoCascade = 1, kBadArgument = 2, kNoMemory = 4 };

// Bit n set means format n is accepted: bit 4 is set and bit 3 is clear, so 4 passes and 3 fails.
constexpr uint32_t kSixteenBitFormats = 0x6f74;
// Sizes are worked out in 64 bits and held to this limit before being narrowed, so the cast of
// capacity to int32_t cannot overflow.
constexpr int64_t kLargestBlock = int64_t{1} << 30;

bool AcceptedFormat(int32_t format) {
  // The range test must come before the shift, which is undefined for a negative count. Format 1
  // is let in separately, as its bit is clear.
  return format == 1 || (format >= 0 && format <= 14 && ((kSixteenBitFormats >> format) & 1u));
}

// Bytes of one row of the first plane: packed pixels (4:2:2 in whole pairs, format 9 in whole
// tiles of 8 pixels), or the Y plane of the planar formats.
int64_t FirstPlaneRowBytes(int32_t format, int32_t width) {
  switch (format) {
    case 1:
      return 3 * int64_t{width};
    case 4:
    case 8:
    case 14:
      // An odd width still needs a whole last pair: width 5 gives 3 pairs, 12 bytes.
      return 4 * ((int64_t{width} + 1) / 2);
    case 9:
      return 16 * ((int64_t{width} + 7) / 8);
    case 5:
    case 10:
    case 11:
    case 13:
      return width;
    default:
      return 2 * int64_t{width};
  }
}

// Planar 4:2:0 pictures need at least one chroma sample.
bool HasChroma(int32_t format, int32_t width, int32_t height) {
  return !(format == 5 || format == 10 || format == 11) || (width >= 2 && height >= 2);
}

// The pointer to member lets one table drive both the size total and the creation of the images in
// BuildState, so the two cannot drift apart.
struct ImageSpec {
  WorkImage* FaceEngineState::*field;
  int32_t width, height;
  uint32_t depth;
};

constexpr int kImageCount = 12;

// The engine's images for a ww x wh working picture, each dimension at least 0.
void EngineImages(int32_t ww, int32_t wh, bool large, ImageSpec (&images)[kImageCount]) {
  auto atLeast0 = [](int32_t v) { return v < 0 ? 0 : v; };
  const int32_t halfW = (ww + 1) / 2, halfH = (wh + 1) / 2;
  // These are the counts of 6 x 4 blocks at steps of 3 and 2; the upright maps swap the two. A 40
  // x 30 picture gives 12 x 14 here and 19 x 9 upright.
  const int32_t turnedW = atLeast0((ww - 6) / 3 + 1), turnedH = atLeast0((wh - 4) / 2 + 1);
  const int32_t uprightW = atLeast0((ww - 4) / 2 + 1), uprightH = atLeast0((wh - 6) / 3 + 1);
  images[0] = {&FaceEngineState::grey, ww, wh, kWorkDepth8U};
  images[1] = {&FaceEngineState::searchMap, halfW, halfH, kWorkDepth8U};
  images[2] = {&FaceEngineState::turnedEdgeSum, turnedW + 1, turnedH + 1, kWorkDepth32S};
  images[3] = {&FaceEngineState::turnedEdgeMap, turnedW, turnedH, kWorkDepth8U};
  images[4] = {&FaceEngineState::uprightEdgeSum, uprightW + 1, uprightH + 1, kWorkDepth32S};
  images[5] = {&FaceEngineState::uprightEdgeMap, uprightW, uprightH, kWorkDepth8U};
  images[6] = {&FaceEngineState::sum, ww + 1, wh + 1, kWorkDepth32S};
  // A squared pixel can add 65025, so this sum outgrows 32 bits long before the plain one; large
  // pictures use 64-bit entries.
  images[7] = {&FaceEngineState::sqsum, ww + 1, wh + 1, large ? kWorkDepth64S : kWorkDepth32S};
  images[8] = {&FaceEngineState::planeU, halfW, halfH, kWorkDepth8U};
  images[9] = {&FaceEngineState::planeV, halfW, halfH, kWorkDepth8U};
  images[10] = {&FaceEngineState::backProjection, ww, wh, kWorkDepth8U};
  images[11] = {&FaceEngineState::input, 0, 0, 0};  // header only, made from the input's size
}

int64_t CandidateBytes(int32_t ww, int32_t wh) {
  // A side of 21 or less gives no entries. A 40 x 30 picture gives 9 * 4 = 36 entries of 16 bytes,
  // 576 in all.
  const int64_t across = ww > 21 ? (ww - 21) / 2 : 0, down = wh > 21 ? (wh - 21) / 2 : 0;
  return (across * down * 16 + 7) & ~int64_t{7};
}

int64_t TrackedFaceListBytes(int32_t maxFaces) {
  constexpr int64_t kIntArrays = 13;  // every per-face i32 array but the history
  // Covers the arrays carved out in MakeTrackedFaceList; an array added there needs its bytes
  // added here, or the last ones could run past the block.
  const int64_t perFace =
      kIntArrays * 4 + int64_t{sizeof(FaceRect16)} + kHistoryWords * 4 + 2 * int64_t{sizeof(ColourHistogram)};
  return int64_t{sizeof(TrackedFaceList)} + perFace * maxFaces;
}

TrackedFaceList* MakeTrackedFaceList(MHandle pool, int32_t maxFaces) {
  const int64_t bytes = TrackedFaceListBytes(maxFaces);
  if (bytes > kLargestBlock) return nullptr;
  auto* list = static_cast<TrackedFaceList*>(zf_cvAlloc(pool, static_cast<size_t>(bytes)));
  if (!list) return nullptr;
  // HistogramMaintenance reads a zero slotInUse as free and a zero histogramSlot as no slot, so a
  // new list must start cleared.
  std::memset(list, 0, static_cast<size_t>(bytes));
  // The arrays follow the header in the same block, so freeing the list frees them all and none
  // may be freed alone.
  auto* next = reinterpret_cast<int32_t*>(list + 1);
  auto take = [&](int64_t words) {
    int32_t* array = next;
    next += words;
    return array;
  };
  list->smoothedSize = take(maxFaces);
  list->rect = reinterpret_cast<FaceRect16*>(take(4 * int64_t{maxFaces}));
  list->foundFlag = take(maxFaces);
  list->sizeChange = take(maxFaces);
  list->confirmation = take(maxFaces);
  list->smoothedCentreX = take(maxFaces);
  list->xChange = take(maxFaces);
  list->smoothedCentreY = take(maxFaces);
  list->yChange = take(maxFaces);
  list->history = take(kHistoryWords * int64_t{maxFaces});
  list->framesWithoutDetection = take(maxFaces);
  list->reported = take(maxFaces);
  list->histogramSlot = take(maxFaces);
  list->slotInUse = take(maxFaces);
  list->slotBase = take(2 * int64_t{kHistogramBins} * maxFaces);
  list->count = 0;
  list->levelWeight = 307;
  list->changeWeight = 409;
  return list;
}

// Everything an engine holds; what is set is given back by Release.
struct EngineParts {
  MHandle pool;
  LutHaarCascade* cascade = nullptr;
  FaceEngineState* state = nullptr;
  TrackedFaceList* faces = nullptr;

  void Release() {
    // The area holds the images and candidates, and its pointer lives in state, so it must go
    // before state is freed.
    if (state) zfDestroyMemManager(&state->area);
    void* blocks[] = {cascade, state, faces};
    for (void*& block : blocks) zf_cvFree(pool, &block);
    cascade = nullptr;
    state = nullptr;
    faces = nullptr;
  }
};

void FreeResultArray(MHandle pool, FaceTrackResult* result) {
  void* rects = result->rects;
  zf_cvFree(pool, &rects);
  result->rects = nullptr;
  result->count = 0;
}

int32_t BuildState(MHandle pool, const ZmfpafImageInfo& info, int32_t orientationMode, int32_t ww, int32_t wh,
                   float ratio, bool large, int32_t maxFaces, EngineParts& parts) {
  ImageSpec images[kImageCount];
  EngineImages(ww, wh, large, images);
  // The 0 x 0 term pays for the input header, which takes no pixels of its own.
  int64_t capacity = CandidateBytes(ww, wh) + zfWorkImageBytes(0, 0, kWorkDepth8U, 1);
  for (int i = 0; i + 1 < kImageCount; ++i)
    capacity += zfWorkImageBytes(images[i].width, images[i].height, images[i].depth, 1);
  if (capacity > kLargestBlock) return kNoMemory;

  parts.state = static_cast<FaceEngineState*>(zf_cvAlloc(pool, sizeof(FaceEngineState)));
  if (!parts.state) return kNoMemory;
  FaceEngineState& state = *parts.state;
  // Cleared at once, so that a Release after a failure further down does not meet an unset area
  // pointer.
  std::memset(&state, 0, sizeof state);
  state.area = zfCreateMemManager(static_cast<int32_t>(capacity), pool);
  if (!state.area) return kNoMemory;

  state.zoomRatio = ratio;
  state.format = info.format;
  state.orientationMode = orientationMode;
  state.inputWidth = info.width;
  state.inputHeight = info.height;
  state.frameCounter = 0;
  state.maxFaces = maxFaces;
  state.input = zfCreateImageHeader(state.area, info.width, info.height, kWorkDepth8U, info.format == 1 ? 3 : 2);
  if (!state.input) return kNoMemory;
  // Uses the caller's pitch, which may include padding; BuildEngine has already checked that it
  // covers a row.
  state.input->rowStep = info.pitch;
  for (int i = 0; i + 1 < kImageCount; ++i) {
    WorkImage* image = zfCreateImage(state.area, images[i].width, images[i].height, images[i].depth, 1);
    if (!image) return kNoMemory;
    state.*images[i].field = image;
  }
  state.candidates = zfAllocMem(static_cast<uint32_t>(CandidateBytes(ww, wh)), state.area);
  state.faceOutPriority = 0;
  state.faceOutNumber = maxFaces;
  state.trackingFrameNumber = 5;
  // Search bounds are set for a 160 x 120 picture and scaled with rounding: 80 x 60 gives left 16,
  // top 18, right 64, bottom 43.
  state.searchLeft = (32 * ww + 80) / 160;
  state.searchTop = (35 * wh + 60) / 120;
  state.searchRight = (127 * ww + 80) / 160;
  state.searchBottom = (85 * wh + 60) / 120;
  state.orientationCode = orientationMode == 4 ? 2 : orientationMode == 5 ? 3 : 1;
  state.alternateOrientation = 3;
  state.groupTag = 1;
  return kOk;
}

// Everything after the result array; what it took stays in parts for the caller to release.
int32_t BuildEngine(MHandle pool, const ZmfpafImageInfo* info, ZmfpafHandle** handle, int32_t orientationMode,
                    int32_t scale, int32_t maxFaces, EngineParts& parts) {
  parts.faces = MakeTrackedFaceList(pool, maxFaces);
  if (!parts.faces) return kNoMemory;

  if (!info || !AcceptedFormat(info->format)) return kBadArgument;
  if (info->width < 1 || info->height < 1 || info->pitch < FirstPlaneRowBytes(info->format, info->width) ||
      !HasChroma(info->format, info->width, info->height))
    return kBadArgument;
  if (orientationMode < 1 || orientationMode > 6) orientationMode = 1;

  // Format 10 is shown at a 4:3 frame aspect.
  int32_t a = info->width, b = info->height;
  if (info->format == 10) {
    // The shorter side is kept and the other derived from it: 720 x 480 becomes 640 x 480. The
    // state still records the input's own size.
    if (info->width > info->height)
      a = static_cast<int32_t>(4 * int64_t{info->height} / 3);
    else
      b = static_cast<int32_t>(4 * int64_t{info->width} / 3);
  }
  // At scale 4 this is 80, so a 640 x 480 input is worked on at 80 x 60 with a ratio of 8; a scale
  // below 2 gives 40.
  const int64_t workingSize = scale >= 2 ? int64_t{scale} * 20 : 40;
  int32_t large = 0;
  const float ratio = zf::GetZoomLevel(a, b, workingSize, &large);
  // A picture far thinner than wide keeps at least one working row or column.
  const int32_t ww = std::max(1, static_cast<int32_t>(static_cast<float>(a) / ratio + 0.5f));
  const int32_t wh = std::max(1, static_cast<int32_t>(static_cast<float>(b) / ratio + 0.5f));

  parts.cascade = fpzf_LoadLUTHidCascade(pool, zfFaceModelTable, zfFaceModelTableWords, zf::ScaleLevelCount(ww, wh));
  if (!parts.cascade) return kNoCascade;
  if (const int32_t code = BuildState(pool, *info, orientationMode, ww, wh, ratio, large != 0, maxFaces, parts))
    return code;
  // Needs both the cascade and the state's sum images, so it has to follow BuildState.
  const CvMat sum = zf::WorkImageAsMat(*parts.state->sum), sqsum = zf::WorkImageAsMat(*parts.state->sqsum);
  fpzf_zfInitialCascade(parts.cascade, &sum, &sqsum);

  // The handle is the last allocation, so *handle is written only when nothing more can fail.
  // EngineParts has no destructor, so on success its blocks stay alive and belong to the handle.
  auto* made = static_cast<ZmfpafHandle*>(zf_cvAlloc(pool, sizeof(ZmfpafHandle)));
  if (!made) return kNoMemory;
  made->cascade = parts.cascade;
  made->state = parts.state;
  made->faces = parts.faces;
  *handle = made;
  return kOk;
}

FaceEngineState* StateOf(ZmfpafHandle* handle) {
  return handle ? handle->state : nullptr;
}

const ZmfpafVersion kVersion = {2, 5, 1, 1, "2.5.1.1", "08/20/2007", "Quillora face detection and tracking engine"};

}  // namespace

namespace zf {

float GetZoomLevel(int32_t a, int32_t b, int64_t workingSize, int32_t* largeImage) {
  const int32_t larger = a > b ? a : b;
  // A picture that already fits is not enlarged, and largeImage then depends on its real size: 300
  // x 250 with a working size of 400 gives 1.0 and a set flag.
  if (workingSize >= a && workingSize >= b) {
    *largeImage = larger > 200;
    return 1.0f;
  }
  *largeImage = workingSize > 200;
  return static_cast<float>(larger) / static_cast<float>(workingSize);
}

int32_t ScaleLevelCount(int32_t workingWidth, int32_t workingHeight) {
  const double target = ((workingWidth < workingHeight ? workingWidth : workingHeight) - 1) / 20.0;
  int32_t k = 0;
  // Counts the 1.2 steps needed to reach the target: a shorter side of 200 gives 9.95, reached at
  // 1.2 to the 13th, so 13. Small pictures still get 10.
  for (double s = 1.0; target > s; s *= 1.2) ++k;
  return k < 10 ? 10 : k;
}

}  // namespace zf

extern "C" {

// An early kBadArgument leaves result and handle untouched; later failures leave result empty and
// *handle at its old value. The same pool must be passed to ZMFPAF_UninitialFaceEngine.
int32_t ZMFPAF_InitialFaceEngine(MHandle pool, const ZmfpafImageInfo* info, FaceTrackResult* result,
                                 ZmfpafHandle** handle, int32_t orientationMode, int32_t scale, int32_t maxFaces) {
  if (!result || !handle || maxFaces < 1) return kBadArgument;
  const int64_t rectBytes = int64_t{maxFaces} * int64_t{sizeof(FaceRect16)};
  result->count = 0;
  result->rects =
      rectBytes <= kLargestBlock ? static_cast<FaceRect16*>(zf_cvAlloc(pool, static_cast<size_t>(rectBytes))) : nullptr;
  if (!result->rects) return kNoMemory;
  // Declared outside the guarded call so that whatever BuildEngine had made before failing can
  // still be released.
  EngineParts parts{pool};
  const int32_t code = zf::GuardEngineCall(
      kNoMemory, [&] { return BuildEngine(pool, info, handle, orientationMode, scale, maxFaces, parts); });
  if (code != kOk) {
    // A failed engine keeps nothing: the pool is as it was before the call.
    parts.Release();
    FreeResultArray(pool, result);
  }
  return code;
}

int32_t ZMFPAF_SetFaceOutPriority(ZmfpafHandle* handle, int32_t priority) {
  FaceEngineState* state = StateOf(handle);
  if (!state) return kBadArgument;
  // The cast turns -1 into 4294967295, so one comparison rejects negatives as well as values above
  // 3.
  state->faceOutPriority = static_cast<uint32_t>(priority) <= 3 ? priority : 0;
  return kOk;
}

int32_t ZMFPAF_SetFaceOutNumber(ZmfpafHandle* handle, int32_t number) {
  FaceEngineState* state = StateOf(handle);
  if (!state) return kBadArgument;
  // The result array was sized for maxFaces, so the number may not go above it: with maxFaces 8,
  // both 0 and 9 give 8.
  state->faceOutNumber = number >= 1 && number <= state->maxFaces ? number : state->maxFaces;
  return kOk;
}

int32_t ZMFPAF_SetTrackingFrameNumber(ZmfpafHandle* handle, int32_t number) {
  FaceEngineState* state = StateOf(handle);
  if (!state) return kBadArgument;
  // A negative number is ignored, keeping the old setting, yet the call still reports kOk.
  if (number >= 0) state->trackingFrameNumber = number;
  return kOk;
}

int32_t ZMFPAF_UninitialFaceEngine(MHandle pool, ZmfpafHandle** handle, FaceTrackResult* result) {
  // Both pointers are nulled once released, so a second call with the same variables does nothing.
  if (handle && *handle) {
    EngineParts parts{pool, (*handle)->cascade, (*handle)->state, (*handle)->faces};
    parts.Release();
    void* record = *handle;
    zf_cvFree(pool, &record);
    *handle = nullptr;
  }
  if (result && result->rects) FreeResultArray(pool, result);
  return kOk;
}

const ZmfpafVersion* Zovanta_Face_Tracking_GetVersion(void) {
  return &kVersion;
}

}  // extern "C"
