/*
 * Searches the working image for a smile and grades it. zfSmileDetect_State fills the integral
 * images first, then ScanScale collects accepted windows in a list, the grouping decides whether
 * they make a smile, and SmileDegreeOnSeq scores the same list with the open-state cascade. A
 * cascade must have its scale set before windows are run on it. In sequence mode the working
 * slot's history and miss count carry windows from one search to the next.
 */
#include <algorithm>
#include <cstring>

#include "cascade/integral_images.h"
#include "cascade/window_grouping.h"
#include "smile/mouth_region.h"
#include "smile/zssd.h"

namespace {

using namespace lutcascade;

constexpr int32_t kScales = 5, kMaxColumns = 50, kMaxWindows = 800, kDegreeWindows = 50, kForgetAfter = 5;
constexpr int64_t kOpenBelow = 30000000, kClosedMeanAbove = 45000000;

// The scan grid of scale s: the cascade's window times 1.15^(s+3), stepped by that factor but at
// least 2 pixels; small windows on every second column.
struct Grid {
  double step;
  int32_t sw, sh, rows, columns, stride;
};

// For a 20 x 14 window, scale 0 has factor 1.52: the window is 30 x 21, the step 2, with 17 rows
// and 19 columns, of which every second is used. Scale 4 has factor 2.66: 53 x 37, 7 rows, 5
// columns. A window too large for the image gives 0 rows or columns, not a negative count.
Grid GridOf(const ScaledLutCascade& c, int32_t s) {
  const double f = scale115[s + 3];
  Grid g;
  g.step = f > 2.0 ? f : 2.0;
  g.sw = int32_t(c.windowWidth * f + 0.5);
  g.sh = int32_t(c.windowHeight * f + 0.5);
  g.rows = std::max(0, int32_t((zssd::kWorkHeight - g.sh - g.step) / g.step + 0.5));
  g.columns = std::max(0, int32_t((zssd::kWorkWidth - g.sw - 2 * g.step) / g.step + 0.5));
  g.stride = g.sw < 35 ? 2 : 1;
  return g;
}

// Whether every corner the cascade reads at its selected scale s lies in the integral images.
bool Inside(const ScaledLutCascade& c, int32_t s, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x + c.reachX[s] <= c.sumImage.width && y + c.reachY[s] <= c.sumImage.height;
}

// Scratch of one search, all from the pool.
struct Scratch {
  MHandle pool;
  int32_t* columns = nullptr;
  int32_t* offsets = nullptr;
  uint32_t* factors = nullptr;
  int32_t* sums = nullptr;
  double* squares = nullptr;
  // Gives the blocks back on every return path, in the reverse order of Take.
  ~Scratch() {
    for (void* block : {static_cast<void*>(squares), static_cast<void*>(sums), static_cast<void*>(factors),
                        static_cast<void*>(offsets), static_cast<void*>(columns)})
      MMemFree(pool, block);
  }
  // A failed allocation does not stop the others; the final test reports it and the destructor
  // cleans up.
  bool Take() {
    columns = static_cast<int32_t*>(MMemAlloc(pool, kMaxColumns * 4));
    offsets = static_cast<int32_t*>(MMemAlloc(pool, kMaxWindows * 4));
    factors = static_cast<uint32_t*>(MMemAlloc(pool, kMaxWindows * 4));
    sums = static_cast<int32_t*>(MMemAlloc(pool, kMaxWindows * 4));
    squares =
        static_cast<double*>(MMemAlloc(pool, uint32_t(SquareScratchDoubles(zssd::kWorkWidth, zssd::kWorkHeight) * 8)));
    return columns && offsets && factors && sums && squares;
  }
};

// Scans scale s of the cascade and appends the windows it accepts to the list.
void ScanScale(ScaledLutCascade* c, int32_t s, Scratch& scratch, CvSeq* list) {
  const Grid g = GridOf(*c, s);
  // The scale is set before the scan because zfRunPositionTb gets only an offset, not a scale.
  zfOneTimeForSetImages(c, s);
  zfSetImagesForHaarClassifierCascade(c, s);
  // rowStep is in bytes, while offsets count 32-bit entries.
  const int32_t row = c->sumImage.rowStep / 4;
  int32_t columns = 0;
  for (int32_t j = 0; j < g.columns && columns < kMaxColumns; j += g.stride)
    scratch.columns[columns++] = int32_t(j * g.step + 0.5);
  uint32_t count = 0;
  for (int32_t i = 0; i < g.rows && count < kMaxWindows; ++i) {
    const auto y = int32_t(i * g.step + 0.5);
    for (int32_t k = 0; k < columns && count < kMaxWindows; ++k) {
      const int32_t x = scratch.columns[k];
      if (!Inside(*c, s, x, y)) continue;
      const int32_t offset = y * row + x;
      // The count advances only on acceptance, so a rejected window's factor is overwritten by the
      // next one.
      if (zfRunPositionTb(c, offset, &scratch.factors[count])) scratch.offsets[count++] = offset;
    }
  }
  uint32_t survivors = 0;
  if (count > 0)
    zfRunLookTbOrigin_Mini(c, 0, nullptr, scratch.offsets, scratch.factors, scratch.sums, &survivors, &count, nullptr,
                           nullptr);
  for (uint32_t k = 0; k < survivors; ++k) {
    // Undoes y * row + x: with a row of 73 entries, offset 150 is x 4, y 2. The survivors' offsets
    // are read from the front of the array.
    const WindowRect w{scratch.offsets[k] % row, scratch.offsets[k] / row, g.sw, g.sh};
    cvSeqPush(list, &w);
  }
}

// The scan scale of a window width, -1 for a width no scan makes.
int32_t ScaleOfWidth(const ScaledLutCascade& c, int32_t width) {
  // Works because the scales of a 20-wide window have distinct widths: 30, 35, 40, 46 and 53.
  for (int32_t s = 0; s < kScales; ++s)
    if (GridOf(c, s).sw == width) return s;
  return -1;
}

}  // namespace

int32_t SmileDegreeOnSeq(ZssdEngine* e, CvSeq* windows, MHandle pool) {
  ScaledLutCascade* open = e->openCascade;
  // The scan that made the windows: their widths tell its scales.
  const ScaledLutCascade* scanned = e->settings->kidPass ? e->kidCascade : e->smileCascade;
  const int32_t n = std::min(windows->total, kDegreeWindows);
  // One block of 1000 bytes holds four arrays. The 8-byte scores come first to keep their
  // alignment; the others start at 400, 600 and 800.
  auto* block = static_cast<uint8_t*>(MMemAlloc(pool, kDegreeWindows * (4 + 4 + 4 + 8)));
  if (!block) return -1;
  auto* scores = reinterpret_cast<int64_t*>(block);
  auto* offsets = reinterpret_cast<int32_t*>(block + kDegreeWindows * 8);
  auto* factors = reinterpret_cast<uint32_t*>(block + kDegreeWindows * 12);
  auto* sums = reinterpret_cast<int32_t*>(block + kDegreeWindows * 16);
  const int32_t row = open->sumImage.rowStep / 4;
  int64_t total = 0;
  int32_t graded = 0;
  bool anyLow = false;
  // Neighbouring windows of equal width form a run, so the scale is set once per run: widths 53,
  // 53, 46 make two runs. A run whose width fits no scale is skipped.
  for (int32_t k = 0; k < n;) {
    const auto* first = reinterpret_cast<const WindowRect*>(cvGetSeqElem(windows, k));
    const int32_t s = ScaleOfWidth(*scanned, first->width);
    int32_t end = k + 1;
    while (end < n && reinterpret_cast<const WindowRect*>(cvGetSeqElem(windows, end))->width == first->width) ++end;
    if (s >= 0) {
      zfOneTimeForSetImages(open, s);
      zfSetImagesForHaarClassifierCascade(open, s);
      uint32_t count = 0;
      for (int32_t j = k; j < end; ++j) {
        const auto* w = reinterpret_cast<const WindowRect*>(cvGetSeqElem(windows, j));
        // A remembered window may lie flat on this frame: it has no score and is left out.
        if (!Inside(*open, s, w->x, w->y)) continue;
        const int32_t offset = w->y * row + w->x;
        if (zfRunPositionTb(open, offset, &factors[count])) offsets[count++] = offset;
      }
      zfRunLookTbOrigin_State(open, scores, offsets, factors, sums, count);
      for (uint32_t j = 0; j < count; ++j) {
        total += scores[j];
        anyLow = anyLow || scores[j] < kOpenBelow;
      }
      graded += int32_t(count);
    }
    k = end;
  }
  MMemFree(pool, block);
  const int64_t mean = graded > 0 ? total / graded : 0;
  // Scores of 50 and 20 million have a mean of 35 million and one low score: 80. Scores of 70 and
  // 25 million have a mean of 47.5 million: 30. With no window graded, nothing is low and the
  // result is 30.
  return mean > kClosedMeanAbove || !anyLow ? 30 : 80;
}

CvSeq* zfSmileDetect_State(ZssdEngine* e, MHandle pool, int32_t* code, EngineCancelProc cancel, void* user) {
  ZssdSettings& st = *e->settings;
  ScaledLutCascade* c = st.kidPass ? e->kidCascade : e->smileCascade;
  // Set for each search, so changed stage settings apply from the next one.
  c->stageCount = st.kidPass ? st.kidStages : st.smileStages;
  const int32_t minCount = st.kidPass ? st.kidMinCount : st.smileMinCount;
  Scratch scratch{pool};
  if (!scratch.Take()) return nullptr;
  FillIntegralImages(*e->workImage, *e->sumImage, *e->sqsumImage, scratch.squares);
  CvSeq* result = cvCreateSeq(0, sizeof(CvSeq), sizeof(WindowRect), e->storage);
  // The window list lives in the child storage, so it can be dropped at the end while the result
  // stays in the engine's storage.
  CvMemStorage* child = cvCreateChildMemStorage(e->storage);
  CvSeq* list = cvCreateSeq(0, sizeof(CvSeq), sizeof(WindowRect), child);
  bool failed = false;
  // Groups the list; on a group grades it into *code. False only when the pool has no room.
  auto group = [&]() {
    if (PatternRec_Mini(list, result, minCount, pool) != 0) return false;
    if (result->total == 0) return true;
    // The grade uses the whole list, not just the windows that formed the group.
    const int32_t degree = SmileDegreeOnSeq(e, list, pool);
    if (degree < 0) return false;
    *code = degree;
    return true;
  };
  if (!st.sequenceMode) {
    // The list is not emptied between scales, so windows from larger scales still take part in
    // later groupings, and the graded list can mix widths.
    for (int32_t s = kScales - 1; s >= 0 && !failed; --s) {
      ScanScale(c, s, scratch, list);
      if (list->total > 0) {
        failed = !group();
        if (result->total > 0) break;
      }
      // Asked only after a scale without a group. Cancelling leaves an empty result; null is kept
      // for failure.
      if (cancel && cancel(0, user) == 1) break;
    }
  } else {
    ZssdTrackTable& t = *e->tracks;
    const int32_t slot = kZssdWorkingSlot;
    ZssdHistoryRect* history = st.kidPass ? t.kidHistory[slot] : t.smileHistory[slot];
    // References, so the changes below land in the working slot itself.
    int32_t& misses = st.kidPass ? t.kidMisses[slot] : t.smileMisses[slot];
    int32_t& remembered = st.kidPass ? t.kidHistoryCount[slot] : t.smileHistoryCount[slot];
    ScanScale(c, std::clamp(st.scaleIndex, 0, kScales - 1), scratch, list);
    bool grouped = false;
    // Remembered windows join only when this scan accepted something; history alone never makes a
    // smile.
    if (list->total > 0) {
      for (int32_t k = 0; k < remembered; ++k) {
        const ZssdHistoryRect& h = history[k];
        // Right and bottom are inclusive: left 4 and right 56 give back width 53, which
        // ScaleOfWidth must match exactly.
        const WindowRect w{h.left, h.top, h.right - h.left + 1, h.bottom - h.top + 1};
        cvSeqPush(list, &w);
      }
      failed = !group();
      grouped = result->total > 0;
      if (!grouped) {
        // The newest windows first: a long list keeps what this scan accepted.
        remembered = std::min(list->total, int32_t{kZssdHistory});
        for (int32_t k = 0; k < remembered; ++k) {
          const auto* w = reinterpret_cast<const WindowRect*>(cvGetSeqElem(list, k));
          history[k] = {w->x, w->y, w->x + w->width - 1, w->y + w->height - 1};
        }
      }
    }
    // A group does not reset the count. The fifth miss also wipes the windows stored just above,
    // so stale ones cannot pile up.
    if (!grouped && ++misses >= kForgetAfter) {
      misses = 0;
      remembered = 0;
      std::memset(history, 0, sizeof(ZssdHistoryRect) * kZssdHistory);
    }
  }
  cvReleaseMemStorage(&child);
  return failed ? nullptr : result;
}
