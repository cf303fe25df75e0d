/*
 * Runs the open-eye cascade over one converted eye area. The integral images are filled once and
 * shared by the scales. At each scale a quick position test collects window offsets, the cascade
 * thins them out, and the survivors are grouped. The scan ends at the first scale that yields a
 * group, or when the callback asks to stop.
 */
#include <algorithm>

#include "blink/eye_area.h"
#include "blink/zsbd.h"
#include "cascade/integral_images.h"
#include "cascade/window_grouping.h"

namespace {

using namespace lutcascade;

constexpr int kScales = 6;

// Scratch of one eye search, sized from the largest grid, all from the pool.
struct Scratch {
  // Must stay the first member, because Scratch{pool} initialises by position.
  MHandle pool;
  int32_t* offsets = nullptr;
  uint32_t* factors = nullptr;
  int32_t* sums = nullptr;
  int64_t* scores = nullptr;
  double* squares = nullptr;
  // Runs on every way out of the search, including a failed Take, where some of the pointers may
  // still be null.
  ~Scratch() {
    for (void* block : {static_cast<void*>(squares), static_cast<void*>(scores), static_cast<void*>(sums),
                        static_cast<void*>(factors), static_cast<void*>(offsets)})
      MMemFree(pool, block);
  }
  bool Take(uint32_t windows, int64_t squareDoubles) {
    // A grid without windows still asks for one element, so a null pointer always means that the
    // pool is out of room.
    const uint32_t n = std::max(windows, 1u);
    offsets = static_cast<int32_t*>(MMemAlloc(pool, n * 4));
    factors = static_cast<uint32_t*>(MMemAlloc(pool, n * 4));
    sums = static_cast<int32_t*>(MMemAlloc(pool, n * 4));
    scores = static_cast<int64_t*>(MMemAlloc(pool, n * 8));
    squares = static_cast<double*>(MMemAlloc(pool, uint32_t(squareDoubles * 8)));
    if (!offsets || !factors || !sums || !scores || !squares) return false;
    MMemSet(scores, 0, n * 8);
    return true;
  }
};

}  // namespace

CvSeq* zfHaarDetectObjects(WorkImage* work, WorkImage* sum, WorkImage* sqsum, ScaledLutCascade* cascade,
                           CvMemStorage* storage, int32_t, MHandle pool, EngineCancelProc cancel, void* user) {
  // row counts 32-bit elements, not bytes, so y * row + x indexes the sum image directly.
  const int32_t W = work->width, H = work->height, row = sum->rowStep / 4;
  const auto GridOf = [cascade](int32_t s) {
    return zsbd::EyeScanGrid(cascade->windowWidth, cascade->windowHeight, s);
  };
  uint32_t largest = 0;
  for (int32_t s = 0; s < kScales; ++s) {
    const zsbd::ScanGrid g = GridOf(s);
    largest = std::max(largest, uint32_t(g.rows * g.columns));
  }
  Scratch scratch{pool};
  if (!scratch.Take(largest, SquareScratchDoubles(W, H))) return nullptr;
  FillIntegralImages(*work, *sum, *sqsum, scratch.squares);
  // The result lives in the caller's storage and outlasts this call. Candidates and groups go into
  // the child storage, which is released on return.
  CvSeq* result = cvCreateSeq(0, sizeof(CvSeq), sizeof(WindowRect), storage);
  CvMemStorage* child = cvCreateChildMemStorage(storage);
  CvSeq* candidates = cvCreateSeq(0, sizeof(CvSeq), sizeof(DetectionCandidate), child);
  CvSeq* groups = cvCreateSeq(0, sizeof(CvSeq), sizeof(DetectionGroup), child);
  for (int32_t s = kScales - 1; s >= 0; --s) {
    const zsbd::ScanGrid g = GridOf(s);
    // The cascade holds the settings of one scale at a time, so both calls come before any window
    // of scale s is tested.
    zfOneTimeForSetImages(cascade, s);
    zfSetImagesForHaarClassifierCascade(cascade, s);
    uint32_t count = 0;
    for (int32_t i = 0; i < g.rows; ++i) {
      const auto y = int32_t(i * g.step + 0.5);
      for (int32_t j = 0; j < g.columns; ++j) {
        const auto x = int32_t(j * g.step + 0.5);
        // Every corner the cascade reads must lie in the integral images.
        if (x + cascade->reachX[s] > sum->width || y + cascade->reachY[s] > sum->height) continue;
        const int32_t offset = y * row + x;
        // The factor is written before the verdict is known. A rejected window leaves count alone,
        // so the next one overwrites its slot and offsets and factors stay paired.
        if (zfRunPositionTb(cascade, offset, &scratch.factors[count])) scratch.offsets[count++] = offset;
      }
    }
    uint32_t survivors = 0;
    std::fill(scratch.scores, scratch.scores + count, 0);  // each scale's windows score afresh
    if (count > 0)
      zfRunLookTbOrigin(cascade, scratch.scores, nullptr, scratch.offsets, scratch.factors, scratch.sums, &survivors,
                        &count, cancel, user);
    // The cascade run leaves the offsets that passed at the front of the array. Each splits back
    // into x and y: with a row of 73, offset 302 is x 10, y 4.
    for (uint32_t k = 0; k < survivors; ++k) {
      DetectionCandidate c{0, scratch.offsets[k] % row, scratch.offsets[k] / row, g.width, g.height,
                           0, scratch.scores[k]};
      cvSeqPush(candidates, &c);
    }
    if (candidates->total > 0) {
      if (PatternRec(candidates, groups, result, 3, pool) != 0) {
        cvReleaseMemStorage(&child);
        return nullptr;
      }
      if (result->total > 0) break;
    }
    // Stopping returns an empty sequence, not null, because the caller reads null as out of
    // memory. The caller polls the callback again to tell a stop from no eye.
    if (cancel && cancel(0, user) == 1) break;
  }
  cvReleaseMemStorage(&child);
  return result;
}
