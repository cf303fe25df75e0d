/*
 * Trains landmark tables by giving TrainCascade a LandmarkForm, which bundles feature sampling,
 * window making, calibration and judging for this table format. Pictures become Windows, the
 * integral images of a scaled box plus a margin. Candidates loads a feature list as a one-stage
 * table and reads raw responses through it, while Judge runs whole tables on the same Windows. A
 * slot selects the scale throughout, so Geometry6, Judge and Candidates have to agree on its
 * meaning. Judge and Candidates need a successful Load before they are queried.
 */
#include "landmark_train.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "boosting.h"
#include "evaluate.h"
#include "landmarks/ecl_cascade.h"
#include "landmarks/ecl_geometry.h"
#include "landmarks/ecl_table.h"
#include "samples.h"

namespace lutboost {
namespace {

using lutcascade::TableFeature;
using lutcascade::TableStage;

constexpr int32_t kLoadScales = 6;
constexpr int kSlots = 3;                 // scales 1.2^1 .. 1.2^3
constexpr int32_t kThresholdShift = 358;  // the loader's
constexpr int kMargin = 4;                // canvas pixels past the scaled window

// Slots run against the runtime's scale indices: slots 0, 1 and 2 are indices 4, 3 and 2, with the
// factors 1.2, 1.44 and 1.728 from ScaleOf.
int32_t ScaleIndex(int slot) {
  return kLoadScales - 2 - slot;
}

double ScaleOf(int slot) {
  double s = 1.0;
  for (int k = 0; k <= slot; ++k) s *= 1.2;
  return s;
}

// A random feature whose boxes at the trained size lie inside the window.
TableFeature RandomLandmarkFeature(std::mt19937& random, int W, int H) {
  // Rejection sampling: a draw that fails a check below is dropped whole, and a new type, size and
  // place are drawn.
  for (;;) {
    // Gives 0 .. n - 1, and 0 for an empty range, where the modulo would divide by zero.
    auto pick = [&](int n) { return n > 0 ? int(random() % uint32_t(n)) : 0; };
    TableFeature f;
    f.type = 1 + pick(6);
    const bool across = random() & 1;  // parts stacked vertically
    const int parts = f.type == 1 ? 2 : f.type == 6 ? 4 : f.type == 3 || f.type == 4 ? 2 : 3;
    // With W = 24 and three parts side by side, a is 1 .. 8, so the whole box is at most 24 wide
    // and x can keep it inside.
    const int a = 1 + pick(across ? W - 1 : W / parts), b = 1 + pick(across ? H / parts : H - 1);
    const int bw = across ? a : parts * a, bh = across ? parts * b : b;
    const int x = pick(W - bw + 1), y = pick(H - bh + 1);
    const int part = pick(parts);
    const auto whole = R(x, y, bw, bh);
    const auto band = across ? R(x, y + part * b, a, b) : R(x + part * a, y, a, b);
    switch (f.type) {
      case 1:
        f.rects = {whole, across ? R(x, y, a, b) : R(x, y, a, b), {}};
        break;
      case 2:
        f.rects = {whole, across ? R(x, y + b, a, b) : R(x + a, y, a, b), {}};
        break;
      case 5:
      case 6:
        f.rects = {whole, band, {}};
        break;
      case 3: {
        // Type 3 draws its own quarter size, because its box is doubled in both directions and not
        // just along one.
        const int qa = 1 + pick(W / 2), qb = 1 + pick(H / 2);
        const int qx = pick(W - 2 * qa + 1), qy = pick(H - 2 * qb + 1);
        f.rects = {R(qx, qy, 2 * qa, 2 * qb), R(qx, qy, qa, qb), R(qx + qa, qy + qb, qa, qb)};
        break;
      }
      default: {  // two boxes of one size side by side, stacked or diagonal
        // x and y were drawn for parts in one direction only, so the second box can leave the
        // window here; the reach check below rejects such a draw.
        const int placement = pick(3);
        const int x1 = placement == 1 ? x : x + a, y1 = placement == 0 ? y : y + b;
        f.rects = {R(x, y, a, b), R(x1, y1, a, b), {}};
        break;
      }
    }
    const auto layout = eclgeom::LayOut(f.type, f.rects[0].data(), f.rects[1].data(), 1024);
    if (layout.reachX > W || layout.reachY > H || layout.a.width < 1 || layout.a.height < 1 || layout.b.width < 0)
      continue;
    // Only type 3 may come back from the layout with an empty second box.
    if (f.type != 3 && (layout.b.width < 1 || layout.b.height < 1)) continue;
    const auto one = eclcascade::BuildEclTable(W, H, {TableStage{0, {f}}});
    if (!*ecl_ValidateTable(one.data(), one.size())) return f;
  }
}

// One window: a canvas at one scale and its integral images.
struct Window {
  int slot = 0;
  std::vector<int32_t> sums, squares;
};

struct Geometry6 {
  int W, H;
  int canvasWidth[kSlots], canvasHeight[kSlots], boxWidth[kSlots], boxHeight[kSlots];
  Geometry6(int w, int h) : W(w), H(h) {
    for (int k = 0; k < kSlots; ++k) {
      boxWidth[k] = int(W * ScaleOf(k) + 0.5);
      boxHeight[k] = int(H * ScaleOf(k) + 0.5);
      canvasWidth[k] = boxWidth[k] + kMargin;
      canvasHeight[k] = boxHeight[k] + kMargin;
    }
  }
};

void IntegrateWindow(const cv::Mat& canvas, Window& s) {
  const int w = canvas.cols, h = canvas.rows;
  s.sums.assign(size_t(w + 1) * (h + 1), 0);
  s.squares.assign(s.sums.size(), 0);
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      const int32_t v = canvas.at<uint8_t>(y - 1, x - 1);
      const size_t at = size_t(y) * (w + 1) + x, up = at - size_t(w + 1);
      // Row 0 and column 0 stay zero, so the first pixels need no special case. The upper-left sum
      // is subtracted because the left and the upper sum both contain it.
      s.sums[at] = v + s.sums[at - 1] + s.sums[up] - s.sums[up - 1];
      s.squares[at] = v * v + s.squares[at - 1] + s.squares[up] - s.squares[up - 1];
    }
}

using CascadePtr = std::unique_ptr<EclCascade, void (*)(EclCascade*)>;

// The deleter frees with the same null handle that the load was given. A failed load yields an
// empty pointer, for which the deleter does not run.
CascadePtr Load(const std::vector<int32_t>& table) {
  return CascadePtr(ecl_LoadLUTHidCascade(nullptr, table.data(), table.size(), kLoadScales, 0),
                    [](EclCascade* c) { MMemFree(nullptr, c); });
}

// A table loaded once per scale, bound to that scale's canvas layout; a window is judged by
// pointing the copy's images at its integral images.
class Judge {
 public:
  bool Load(const std::vector<int32_t>& table, const Geometry6& g) {
    copies_.clear();
    for (int k = 0; k < kSlots; ++k) {
      CascadePtr c = lutboost::Load(table);
      if (!c) return false;
      const int cols = g.canvasWidth[k] + 1, rows = g.canvasHeight[k] + 1;
      // These zeros live for this iteration only, so a copy has to go through Point before
      // anything reads its images.
      std::vector<int32_t> zeros(size_t(cols) * rows, 0);
      ecl_BindCascade(c.get(), zeros.data(), zeros.data(), rows, cols);
      ecl_BindInnerWindow(c.get(), ScaleOf(k));
      copies_.push_back(std::move(c));
    }
    return true;
  }
  // Redirects the shared copy although the method is const: the window must outlive the use, and
  // the next Point for the slot replaces it, so one Judge cannot serve two windows of a slot at
  // once.
  EclCascade* Point(const Window& w) const {
    EclCascade* c = copies_[size_t(w.slot)].get();
    c->sum.data = w.sums.data();
    c->sqsum.data = w.squares.data();
    return c;
  }
  bool Accepts(const Window& w) const {
    int32_t score = 0;
    return ecl_zfRunLUTHaarClassifierCascade(Point(w), 0, 0, 0, ScaleIndex(w.slot), &score) == 1;
  }
  int32_t Norm(const Window& w) const { return ecl_ContrastNorm(Point(w), 0, 0, ScaleIndex(w.slot)); }

 private:
  std::vector<CascadePtr> copies_;
};

// The landmark engine's tables, judged by its runtime at the scanner's scales.
class LandmarkForm {
 public:
  using Window = lutboost::Window;
  using Factor = int32_t;
  using Sum = int64_t;
  using Judge = lutboost::Judge;
  static constexpr int kScales = kSlots;

  // The candidates loaded once per scale, with where each one's corners start there.
  class Candidates {
   public:
    bool Load(const LandmarkForm& form, const std::vector<TableFeature>& features) {
      if (!judge_.Load(form.Table({TableStage{0, features}}), form.geometry)) return false;
      for (int k = 0; k < kSlots; ++k) {
        // An empty window is enough here, as only the corner references are looked up and no pixel
        // is read.
        Window probe;
        probe.slot = k;
        const int32_t* refs = judge_.Point(probe)->stages[0].scaleCorners[ScaleIndex(k)];
        for (const TableFeature& f : features) {
          refs_[k].push_back(refs);
          // Corner references lie back to back in feature order: features of types 1, 3 and 2
          // start at 0, 8 and 20. The stored pointers lead into judge_'s copies and last only as
          // long as those do.
          refs += f.type == 3 ? 12 : 8;
        }
      }
      return true;
    }
    // Reads the window's sums directly, without Point. type must be that of feature j, since the
    // number of its corner references depends on it.
    int64_t Value(size_t j, int32_t type, const Window& w) const {
      return eclgeom::Response(type, refs_[w.slot][j], w.sums.data());
    }

   private:
    Judge judge_;
    std::vector<const int32_t*> refs_[kSlots];
  };

  LandmarkForm(int w, int h, LandmarkSummary& summary) : geometry(w, h), summary_(summary) {}

  const Geometry6 geometry;

  TableFeature RandomFeature(std::mt19937& random) const {
    return lutboost::RandomLandmarkFeature(random, geometry.W, geometry.H);
  }
  std::vector<int32_t> Table(const std::vector<TableStage>& stages) const {
    return eclcascade::BuildEclTable(geometry.W, geometry.H, stages);
  }
  Window Crop(const cv::Mat& crop, int slot) const {
    Window w;
    w.slot = slot;
    cv::Mat box, canvas;
    // The crop is stretched to the box whatever its aspect ratio. The margin goes to the right and
    // below only, so the window stays at (0, 0), where Judge evaluates it.
    cv::resize(crop, box, cv::Size(geometry.boxWidth[slot], geometry.boxHeight[slot]), 0, 0, cv::INTER_AREA);
    cv::copyMakeBorder(box, canvas, 0, kMargin, 0, kMargin, cv::BORDER_REPLICATE);
    IntegrateWindow(canvas, w);
    return w;
  }
  bool Cut(std::mt19937& random, const cv::Mat& p, int slot, Window& w) const {
    const int cw = geometry.canvasWidth[slot], ch = geometry.canvasHeight[slot];
    // The margin has to fit as well: a 24 pixel wide window is 29 wide at slot 0 and needs 33
    // columns.
    if (p.cols < cw || p.rows < ch) return false;
    const cv::Rect cut(int(random() % uint32_t(p.cols - cw + 1)), int(random() % uint32_t(p.rows - ch + 1)), cw, ch);
    w.slot = slot;
    IntegrateWindow(p(cut), w);
    return true;
  }
  static bool Contrast(const Judge& judge, const Window& w, int32_t& norm) {
    norm = judge.Norm(w);
    return norm > 0;
  }

  // Takes products by value because nth_element reorders them; there must be at least one. Of 1000
  // products, the ones ranked 20 and 979 become the limits.
  static void Calibrate(std::vector<int64_t> products, TableFeature& f) {
    const size_t n = products.size();
    std::nth_element(products.begin(), products.begin() + n / 50, products.end());
    // The clamp leaves room to add 8192 to lo within int32.
    const int64_t lo = std::clamp<int64_t>(products[n / 50], INT32_MIN + 16384, INT32_MAX - 16384);
    std::nth_element(products.begin(), products.begin() + (n - 1 - n / 50), products.end());
    const int64_t hi = products[n - 1 - n / 50];
    f.lutOffset = int32_t(8192 + lo);  // bin offset -lo
    const int64_t span = ((hi - lo) >> 14) + 1;
    // A spread of 1638400 gives span 101 and the scale (48 << 21) / 101 = 996666. The max keeps
    // the divisor positive even if clamping lifted lo above hi.
    f.lutScale =
        int32_t(std::clamp<int64_t>((int64_t{lutcascade::kBins} << 21) / std::max<int64_t>(span, 1), 1, INT32_MAX));
  }
  // Undoes the stored form: for lo = -5000 Calibrate keeps 3192, and 8192 - 3192 gives the runtime
  // 5000.
  static int32_t Bin(int64_t value, int32_t norm, const TableFeature& f) {
    return ecl_Bin(value, norm, 8192 - f.lutOffset, f.lutScale);
  }
  // The loader takes kThresholdShift off; windows pass when their sum reaches what is left.
  static int32_t Threshold(int64_t lowestKept) { return int32_t(lowestKept + kThresholdShift); }
  static bool Passes(int64_t sum, int32_t threshold) { return sum >= int64_t{threshold} - kThresholdShift; }

  // Each call overwrites the summary, so after training it holds the figures of the last stage
  // reported.
  void Progress(int k, const TableStage& stage, const StageCount& c) {
    summary_.hit = double(c.positivesPassed) / double(c.positivesAtStart);
    summary_.falseRate = double(c.negativesPassed) / double(std::max<int64_t>(c.negatives, 1));
    std::printf("stage=%d weak=%zu threshold=%d positives=%lld negatives_passed=%lld/%lld\n", k, stage.features.size(),
                stage.threshold, (long long)c.positivesPassed, (long long)c.negativesPassed, (long long)c.negatives);
  }

 private:
  LandmarkSummary& summary_;
};

}  // namespace

bool TrainLandmark(const TrainOptions& o, const std::vector<cv::Mat>& crops, const std::vector<cv::Mat>& pictures,
                   std::vector<int32_t>& table, LandmarkSummary& summary, std::string& error) {
  // The form keeps a reference to summary and writes to it through Progress, so summary has to
  // outlive the form.
  LandmarkForm form(o.width, o.height, summary);
  return TrainCascade(o, form, crops, pictures, table, error);
}

bool TrainLandmarkFromFolders(const TrainOptions& o, std::vector<int32_t>& table, LandmarkSummary& summary,
                              std::string& error) {
  std::vector<cv::Mat> crops, pictures;
  if (!LoadGreyPictures(o.posDir, 0, crops, error) || !LoadGreyPictures(o.negDir, kNegativeSide, pictures, error))
    return false;
  return TrainLandmark(o, crops, pictures, table, summary, error);
}

}  // namespace lutboost
