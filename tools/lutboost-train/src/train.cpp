/*
 * Trains smile and blink tables: Train loads both folders, builds a LutForm for the window size
 * and lets TrainCascade work through it. LutForm supplies random features, windows, calibration
 * and the pass rule. Its windows are Canvases, and both Candidates and ScaledJudge evaluate them
 * through a loaded table, so feature values come from the runtime's code. Calibrate has to set a
 * feature's offset and scale before Bin is used with it. Threshold and Passes are a pair and must
 * change together.
 */
#include "train.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "boosting.h"
#include "cascade/lut_table.h"
#include "evaluate.h"
#include "judge.h"
#include "samples.h"

namespace lutboost {
namespace {

using lutcascade::kBins;
using lutcascade::TableFeature;
using lutcascade::TableStage;

// A random feature of the given type inside the window (the loader's own check decides).
TableFeature RandomFeature(std::mt19937& random, int W, int H) {
  for (;;) {
    auto pick = [&](int n) { return n > 0 ? int(random() % uint32_t(n)) : 0; };
    TableFeature f;
    f.type = 1 + pick(6);
    const bool equal = random() & 1;  // parts stacked vertically
    const int parts = f.type == 1 || f.type == 4 ? 2 : f.type == 6 ? 4 : 3;
    // Three parts side by side in W = 24 are 1 .. 8 wide each, so the row of them fits and x0 can
    // keep it inside.
    const int w1 = 1 + pick(equal ? W - 1 : W / parts), h1 = 1 + pick(equal ? H / parts : H - 1);
    const int bw = equal ? w1 : parts * w1, bh = equal ? parts * h1 : h1;
    const int x0 = pick(W - bw + 1), y0 = pick(H - bh + 1);
    const int part = pick(parts);
    const int x1 = equal ? x0 : x0 + part * w1, y1 = equal ? y0 + part * h1 : y0;
    switch (f.type) {
      case 1:
      case 5:
      case 6:
        // The first box has height 0, and the direction shows only in its width: equal to the
        // part's when stacked, a multiple of it when side by side. The second box is a random
        // part, one of 2, 3 or 4 for types 1, 5 and 6.
        f.rects = {R(x0, y0, equal ? w1 : bw, 0), R(x1, y1, w1, h1), {}};
        break;
      case 2:  // the middle band
        f.rects = {R(x0, y0, equal ? w1 : bw, 0), R(equal ? x0 : x0 + w1, equal ? y0 + h1 : y0, w1, h1), {}};
        break;
      case 3: {
        const int a = 1 + pick(W / 2), b = 1 + pick(H / 2);
        // Sizes are drawn anew because this box is two parts wide and two parts high; the two
        // smaller boxes are its upper-left and lower-right quarters.
        const int x = pick(W - 2 * a + 1), y = pick(H - 2 * b + 1);
        f.rects = {R(x, y, 2 * a, 2 * b), R(x, y, a, b), R(x + a, y + b, a, b)};
        break;
      }
      default: {  // A and a neighbour of its size (transposed when the widths differ)
        const int x = pick(W - w1 + 1), y = pick(H - h1 + 1);
        // w1 + 1 is there only to differ from w1, and the neighbour is placed anywhere in the
        // window, independent of x0 and y0.
        f.rects = {R(x0, y0, equal ? w1 : w1 + 1, 0), R(x, y, w1, h1), {}};
        break;
      }
    }
    // Built with the same last argument as LutForm::Table, so the check sees the feature as it
    // will be stored.
    const auto one = lutcascade::BuildLutTable(W, H, {TableStage{0, {f}}}, 4);
    if (!*lutcascade::ValidateLutTable(one.data(), one.size())) return f;
  }
}

// The smile and blink engines' tables, judged by their runtime at its scales.
struct LutForm {
  using Window = Canvas;
  using Factor = uint32_t;
  using Sum = int32_t;
  using Judge = ScaledJudge;
  static constexpr int kScales = lutboost::kScales;

  // The candidates loaded once per scale to give their corners there.
  class Candidates {
   public:
    bool Load(const LutForm& form, const std::vector<TableFeature>& features) {
      return judge_.Load(form.Table({TableStage{0, features}}), form.geometry);
    }
    // Bind serves to reach the loaded copy of the canvas's scale, whose corners differ from scale
    // to scale; the sums are read from the canvas itself. type must be that of feature j.
    int64_t Value(size_t j, int32_t type, const Canvas& canvas) const {
      return lutcascade::FeatureValue(type, judge_.Bind(canvas)->stages[0].features[j].current, canvas.sums.data());
    }

   private:
    ScaledJudge judge_;
  };

  Geometry geometry;

  TableFeature RandomFeature(std::mt19937& random) const {
    return lutboost::RandomFeature(random, geometry.width, geometry.height);
  }
  std::vector<int32_t> Table(const std::vector<TableStage>& stages) const {
    return lutcascade::BuildLutTable(geometry.width, geometry.height, stages, 4);
  }
  Canvas Crop(const cv::Mat& crop, int s) const { return CropCanvas(geometry, crop, s); }
  bool Cut(std::mt19937& random, const cv::Mat& p, int s, Canvas& canvas) const {
    const Geometry& g = geometry;
    // Only the box has to fit, since CutCanvas repeats the last row and column in the margin. The
    // + 1 below lets a box touch the right or bottom edge.
    if (p.cols < g.boxWidth[s] || p.rows < g.boxHeight[s]) return false;
    canvas =
        CutCanvas(g, p, int(random() % (p.cols - g.boxWidth[s] + 1)), int(random() % (p.rows - g.boxHeight[s] + 1)), s);
    return true;
  }
  static bool Contrast(const ScaledJudge& judge, const Canvas& canvas, uint32_t& factor) {
    return lutcascade::zfRunPositionTb(judge.Bind(canvas), 0, &factor) == 1;
  }

  // The 2nd and 98th percentiles of value x factor set lutOffset and lutScale: 48 bins between.
  static void Calibrate(std::vector<int64_t> products, TableFeature& f) {
    // Needs at least one product. Of 1000 products, the ones ranked 20 and 979 become the limits.
    const size_t n = products.size();
    std::nth_element(products.begin(), products.begin() + n / 50, products.end());
    const int64_t lo = products[n / 50];
    std::nth_element(products.begin(), products.begin() + (n - 1 - n / 50), products.end());
    const int64_t hi = products[n - 1 - n / 50];
    f.lutOffset = int32_t(std::clamp<int64_t>(lo, INT32_MIN, INT32_MAX));
    // Measured from the stored offset, so a clamped lo still gives a matching scale. A spread of
    // 1638400 gives span 101 and the scale (48 << 20) / 101 = 498333; a span below 1 counts as 1.
    const int64_t span = ((hi - f.lutOffset) >> 14) + 1;
    f.lutScale = int32_t(std::clamp<int64_t>((int64_t{kBins} << 20) / std::max<int64_t>(span, 1), 1, INT32_MAX));
  }
  static int32_t Bin(int64_t value, uint32_t factor, const TableFeature& f) {
    return lutcascade::LutBin(value, factor, f.lutOffset, f.lutScale);
  }
  // Windows pass when their sum is above the threshold.
  static int32_t Threshold(int32_t lowestKept) { return lowestKept - 1; }
  static bool Passes(int32_t sum, int32_t threshold) { return sum > threshold; }

  void Progress(int k, const TableStage& stage, const StageCount& c) const {
    std::printf("stage=%d weak=%zu threshold=%d positives=%lld negatives_passed=%lld/%lld\n", k, stage.features.size(),
                stage.threshold, (long long)c.positivesPassed, (long long)c.negativesPassed, (long long)c.negatives);
  }
};

}  // namespace

bool Train(const TrainOptions& o, std::vector<int32_t>& table, std::string& error) {
  std::vector<cv::Mat> crops, pictures;
  // Crops keep their size because Crop rescales them anyway. Pictures are capped at 320, so at
  // scale 4, a factor of about 2.66, Cut finds no room for a window more than 120 pixels wide.
  if (!LoadGreyPictures(o.posDir, 0, crops, error) || !LoadGreyPictures(o.negDir, kNegativeSide, pictures, error))
    return false;
  LutForm form{Geometry(o.width, o.height)};
  return TrainCascade(o, form, crops, pictures, table, error);
}

}  // namespace lutboost
