// The multi-scale window scan of a landmark cascade and the grouping of the windows it accepts.
#include <algorithm>

#include "cascade/integral_images.h"
#include "landmarks/ecl_cascade.h"

namespace {

// The inverse of the 1.2 growth factor, so that each step down in scale moves one index up in the
// cascade's per-scale data.
constexpr double kScaleDown = 0.8333333333333334;

struct ClassTotals {
  int64_t x, y, width, height, score;
  int32_t count;
};

// Rounds halves up for totals that are not negative: total 7 over count 2 gives (2 + 14) / 4 = 4.
// The count must not be 0.
int32_t RoundedMean(int64_t total, int32_t count) {
  return static_cast<int32_t>((count + 2 * total) / (2 * int64_t{count}));
}

// The margin is a fifth of the outer width on all four sides, so an outer box 50 wide accepts an
// inner one sticking out by up to 10.
bool Contains(const EclDetection& outer, const EclDetection& inner) {
  const auto d = static_cast<int32_t>(0.2 * outer.width + 0.5);
  return inner.x >= outer.x - d && inner.y >= outer.y - d && inner.x + inner.width <= outer.x + outer.width + d &&
         inner.y + inner.height <= outer.y + outer.height + d;
}

// The pool blocks of one scan, released together.
struct ScanImages {
  MHandle pool;
  WorkImage* sum = nullptr;
  WorkImage* sqsum = nullptr;
  double* scratch = nullptr;
  // Runs on every way out of the scan, exceptions included, so early returns need no release code.
  ~ScanImages() {
    zfReleasePoolImage(pool, &sum);
    zfReleasePoolImage(pool, &sqsum);
    MMemFree(pool, scratch);
  }
};

// Scans from the largest scale that fits down to 1.2. With ratio 1.5 and n = 5 the climb stops at
// s = 1.728 with index 2; one step back gives s = 1.44, the scale stored at index 2. Then follows
// 1.2 at index 3; the trained size itself is not scanned.
void ScanScales(const WorkImage& image, EclCascade* c, CvSeq* raw) {
  const int32_t Wi = image.width, Hi = image.height, n = c->scaleCount;
  const double ratio = std::min(double(Wi - 1) / c->windowWidth, double(Hi - 1) / c->windowHeight);
  double s = 1.0;
  int32_t index = n;
  while (ratio - 0.01 > s) {
    --index;
    s *= 1.2;
  }
  s *= kScaleDown;
  // The picture allows larger scales than the cascade holds; shrink until index 0, its largest, is
  // reached.
  while (index < 0) {
    ++index;
    s *= kScaleDown;
  }
  for (; s > 1.19; ++index, s *= kScaleDown) {
    // Window step in 1/1024 pixel: s pixels above scale 2, otherwise 2 pixels.
    const int32_t step = s > 2.0 ? static_cast<int32_t>(1024 * s) : 2048;
    const auto ww = static_cast<int32_t>(c->windowWidth * s + 0.5);
    const auto wh = static_cast<int32_t>(c->windowHeight * s + 0.5);
    const int32_t rows = (((Hi - wh) << 10) - step / 2) / step;
    const int32_t columns = (((Wi - ww) << 10) - step / 2) / step;
    if (rows < 1 || columns < 1 || index >= n) continue;
    ecl_BindInnerWindow(c, s);
    const auto inner = static_cast<int32_t>(s + 0.5);
    // Covers both the feature boxes and the inner contrast window, as rounding can make either
    // reach farther. Reaching exactly Wi is allowed, since the sum image has Wi + 1 columns.
    const int32_t reachX = std::max(c->reachX[index], inner + static_cast<int32_t>((c->windowWidth - 2) * s + 0.5));
    const int32_t reachY = std::max(c->reachY[index], inner + static_cast<int32_t>((c->windowHeight - 2) * s + 0.5));
    for (int32_t a = 0; a < rows; ++a) {
      const int32_t y = (a * step + 512) >> 10;
      for (int32_t b = 0; b < columns;) {
        const int32_t x = (b * step + 512) >> 10;
        if (x + reachX > Wi || y + reachY > Hi) {  // a feature would read past the image
          b += 2;
          continue;
        }
        int32_t score = 0;
        const int32_t result = ecl_zfRunLUTHaarClassifierCascade(c, x, y, 0, index, &score);
        if (result > 0) {
          const EclRawDetection hit{x, y, ww, wh, 0, score};
          cvSeqPush(raw, &hit);
        }
        // Advances one step after a window that got past stage 0 and failed later, as a hit may be
        // near; after hits, flat windows and stage 0 failures it skips a position.
        b += result >= 0 ? 2 : 1;
      }
    }
  }
}

}  // namespace

extern "C" int is_equal(const void* first, const void* second, void*) {
  const auto* a = static_cast<const EclRawDetection*>(first);
  const auto* b = static_cast<const EclRawDetection*>(second);
  const auto d = static_cast<int32_t>(0.2 * a->width + 0.5);
  return std::abs(b->x - a->x) <= d && std::abs(b->y - a->y) <= d &&
         b->width <= static_cast<int32_t>(1.2 * a->width + 0.5) &&
         a->width <= static_cast<int32_t>(1.2 * b->width + 0.5);
}

// Merges similar windows and keeps only the classes with the most members, ties included, each as
// the mean of its windows. Returns -1 when memory runs out, 0 otherwise, also when nothing is
// kept.
extern "C" int32_t ecl_GroupDetections(CvSeq* raw, CvSeq* result, MHandle pool, int32_t minNeighbors) {
  if (raw->total == 0) return 0;
  CvMemStorage* scratch = cvCreateChildMemStorage(raw->storage);
  CvSeq* labels = nullptr;
  // Similarity is chained, so two windows in one class need not be similar to each other directly.
  const int classes = cvSeqPartition(raw, scratch, &labels, is_equal, nullptr);
  const auto bytes = uint32_t(std::max(classes, 1)) * uint32_t(sizeof(ClassTotals));
  auto* totals = static_cast<ClassTotals*>(MMemAlloc(pool, bytes));
  auto* candidates = static_cast<EclDetection*>(MMemAlloc(pool, uint32_t(std::max(classes, 1)) * sizeof(EclDetection)));
  if (!totals || !candidates) {
    MMemFree(pool, totals);
    MMemFree(pool, candidates);
    cvReleaseMemStorage(&scratch);
    return -1;
  }
  MMemSet(totals, 0, bytes);
  for (int i = 0; i < raw->total; ++i) {
    const auto* e = reinterpret_cast<const EclRawDetection*>(cvGetSeqElem(raw, i));
    ClassTotals& t = totals[*reinterpret_cast<const int*>(cvGetSeqElem(labels, i))];
    t.x += e->x;
    t.y += e->y;
    t.width += e->width;
    t.height += e->height;
    t.score += e->score;
    ++t.count;
  }
  // The labels live in this storage, so it can go only after the totals are summed.
  cvReleaseMemStorage(&scratch);
  int32_t largest = 0;
  for (int k = 0; k < classes; ++k) largest = std::max(largest, totals[k].count);
  int32_t kept = 0;
  // Testing the largest count is enough, because smaller classes are discarded anyway.
  if (largest >= minNeighbors) {
    for (int k = 0; k < classes; ++k) {
      const ClassTotals& t = totals[k];
      if (t.count != largest) continue;
      candidates[kept++] = {RoundedMean(t.x, largest),
                            RoundedMean(t.y, largest),
                            RoundedMean(t.width, largest),
                            RoundedMean(t.height, largest),
                            {0, 0},
                            largest,
                            static_cast<int32_t>(t.score / largest)};
    }
  }
  // A candidate of one or two windows is dropped when it lies inside another one.
  for (int32_t i = 0; i < kept; ++i) {
    const EclDetection& ci = candidates[i];
    bool dropped = false;
    for (int32_t j = 0; j < kept && !dropped; ++j) {
      const EclDetection& cj = candidates[j];
      dropped = j != i && Contains(cj, ci) && (cj.neighbors > std::max(3, ci.neighbors) || ci.neighbors < 3);
    }
    if (!dropped) cvSeqPush(result, &ci);
  }
  MMemFree(pool, totals);
  MMemFree(pool, candidates);
  return 0;
}

// Returns a sequence in the caller's storage, empty when nothing was found; null means bad
// arguments, no memory or an OpenCV error, which arrives as an exception.
extern "C" CvSeq* ecl_HaarDetectObjects(const WorkImage* image, EclCascade* c, CvMemStorage* storage, MHandle pool,
                                        int32_t minNeighbors) {
  if (!image || !c || !storage || !image->pixels || image->width < 1 || image->height < 1) return nullptr;
  try {
    ScanImages scan{pool};
    // One column and row more than the picture, so that a box ending at the last pixel still has
    // its far corners.
    const int32_t cols = image->width + 1, rows = image->height + 1;
    scan.sum = zfCreatePoolImage(pool, cols, rows, kWorkDepth32S);
    scan.sqsum = zfCreatePoolImage(pool, cols, rows, kWorkDepth32S);
    const int64_t scratchBytes = lutcascade::SquareScratchDoubles(image->width, image->height) * 8;
    scan.scratch = scratchBytes <= INT32_MAX ? static_cast<double*>(MMemAlloc(pool, uint32_t(scratchBytes))) : nullptr;
    if (!scan.sum || !scan.sqsum || !scan.scratch) return nullptr;
    // The scan reads elements as one dense array: rows padded to 4 bytes hold whole elements.
    lutcascade::FillIntegralImages(*image, *scan.sum, *scan.sqsum, scan.scratch);
    // The step is passed in elements, not bytes. This has to come before ScanScales, which reads
    // the corners and reaches set here.
    ecl_BindCascade(c, reinterpret_cast<const int32_t*>(scan.sum->pixels),
                    reinterpret_cast<const int32_t*>(scan.sqsum->pixels), rows, scan.sum->rowStep / 4);
    CvSeq* result = cvCreateSeq(0, sizeof(CvSeq), sizeof(EclDetection), storage);
    // Raw hits get a child storage, so they can be released while the result stays in the
    // caller's.
    CvMemStorage* rawStorage = cvCreateChildMemStorage(storage);
    CvSeq* raw = cvCreateSeq(0, sizeof(CvSeq), sizeof(EclRawDetection), rawStorage);
    ScanScales(*image, c, raw);
    int32_t grouped = 0;
    // Without grouping each raw hit is returned as it is, with neighbour count and score 0.
    if (minNeighbors == 0) {
      for (int i = 0; i < raw->total; ++i) {
        const auto* e = reinterpret_cast<const EclRawDetection*>(cvGetSeqElem(raw, i));
        const EclDetection d{e->x, e->y, e->width, e->height, {0, 0}, 0, 0};
        cvSeqPush(result, &d);
      }
    } else {
      grouped = ecl_GroupDetections(raw, result, pool, minNeighbors);
    }
    cvReleaseMemStorage(&rawStorage);
    // The sum images are freed when scan goes out of scope, so the cascade must not keep pointing
    // at them.
    c->sum.data = c->sqsum.data = nullptr;  // the bindings end with the scan
    return grouped == 0 ? result : nullptr;
  } catch (...) {
    c->sum.data = c->sqsum.data = nullptr;
    return nullptr;
  }
}
