#include "landmark_train.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "evaluate.h"
#include "landmarks/ecl_cascade.h"
#include "landmarks/ecl_geometry.h"
#include "landmarks/ecl_table.h"
#include "samples.h"

namespace lutboost {
namespace {

using lutcascade::TableFeature;
using lutcascade::TableStage;

constexpr double kLutScale = 1 << 20;
constexpr int32_t kLoadScales = 6;
constexpr int kSlots = 3;                       // scales 1.2^1 .. 1.2^3
constexpr int32_t kThresholdShift = 358;        // the loader's
constexpr int kMargin = 4;                      // canvas pixels past the scaled window

int32_t ScaleIndex(int slot) { return kLoadScales - 2 - slot; }

double ScaleOf(int slot) {
  double s = 1.0;
  for (int k = 0; k <= slot; ++k) s *= 1.2;
  return s;
}

std::array<uint8_t, 4> R(int x, int y, int w, int h) { return {uint8_t(x), uint8_t(y), uint8_t(w), uint8_t(h)}; }

// A random feature whose boxes at the trained size lie inside the window.
TableFeature RandomFeature(std::mt19937& random, int W, int H) {
  for (;;) {
    auto pick = [&](int n) { return n > 0 ? int(random() % uint32_t(n)) : 0; };
    TableFeature f;
    f.type = 1 + pick(6);
    const bool across = random() & 1;  // parts stacked vertically
    const int parts = f.type == 1 ? 2 : f.type == 6 ? 4 : f.type == 3 || f.type == 4 ? 2 : 3;
    const int a = 1 + pick(across ? W - 1 : W / parts), b = 1 + pick(across ? H / parts : H - 1);
    const int bw = across ? a : parts * a, bh = across ? parts * b : b;
    const int x = pick(W - bw + 1), y = pick(H - bh + 1);
    const int part = pick(parts);
    const auto whole = R(x, y, bw, bh);
    const auto band = across ? R(x, y + part * b, a, b) : R(x + part * a, y, a, b);
    switch (f.type) {
      case 1: f.rects = {whole, across ? R(x, y, a, b) : R(x, y, a, b), {}}; break;
      case 2: f.rects = {whole, across ? R(x, y + b, a, b) : R(x + a, y, a, b), {}}; break;
      case 5:
      case 6: f.rects = {whole, band, {}}; break;
      case 3: {
        const int qa = 1 + pick(W / 2), qb = 1 + pick(H / 2);
        const int qx = pick(W - 2 * qa + 1), qy = pick(H - 2 * qb + 1);
        f.rects = {R(qx, qy, 2 * qa, 2 * qb), R(qx, qy, qa, qb), R(qx + qa, qy + qb, qa, qb)};
        break;
      }
      default: {  // two boxes of one size side by side, stacked or diagonal
        const int placement = pick(3);
        const int x1 = placement == 1 ? x : x + a, y1 = placement == 0 ? y : y + b;
        f.rects = {R(x, y, a, b), R(x1, y1, a, b), {}};
        break;
      }
    }
    const auto layout = eclgeom::LayOut(f.type, f.rects[0].data(), f.rects[1].data(), 1024);
    if (layout.reachX > W || layout.reachY > H || layout.a.width < 1 || layout.a.height < 1 || layout.b.width < 0)
      continue;
    if (f.type != 3 && (layout.b.width < 1 || layout.b.height < 1)) continue;
    const auto one = eclcascade::BuildEclTable(W, H, {TableStage{0, {f}}});
    if (!*ecl_ValidateTable(one.data(), one.size())) return f;
  }
}

// One window: a canvas at one scale and its integral images.
struct Sample {
  int slot = 0;
  std::vector<int32_t> sums, squares;
  int32_t norm = 0;
  int label = 0;
  int64_t sum = 0;
  double weight = 0;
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

void Integrate(const cv::Mat& canvas, Sample& s) {
  const int w = canvas.cols, h = canvas.rows;
  s.sums.assign(size_t(w + 1) * (h + 1), 0);
  s.squares.assign(s.sums.size(), 0);
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      const int32_t v = canvas.at<uint8_t>(y - 1, x - 1);
      const size_t at = size_t(y) * (w + 1) + x, up = at - size_t(w + 1);
      s.sums[at] = v + s.sums[at - 1] + s.sums[up] - s.sums[up - 1];
      s.squares[at] = v * v + s.squares[at - 1] + s.squares[up] - s.squares[up - 1];
    }
}

using CascadePtr = std::unique_ptr<EclCascade, void (*)(EclCascade*)>;

CascadePtr Load(const std::vector<int32_t>& table) {
  return CascadePtr(ecl_LoadLUTHidCascade(nullptr, table.data(), table.size(), kLoadScales, 0),
                    [](EclCascade* c) { MMemFree(nullptr, c); });
}

// A table loaded once per scale, bound to that scale's canvas layout; a sample is judged by
// pointing the copy's images at its integral images.
class Judge {
 public:
  bool Load(const std::vector<int32_t>& table, const Geometry6& g) {
    copies_.clear();
    for (int k = 0; k < kSlots; ++k) {
      CascadePtr c = lutboost::Load(table);
      if (!c) return false;
      const int cols = g.canvasWidth[k] + 1, rows = g.canvasHeight[k] + 1;
      std::vector<int32_t> zeros(size_t(cols) * rows, 0);
      ecl_BindCascade(c.get(), zeros.data(), zeros.data(), rows, cols);
      ecl_BindInnerWindow(c.get(), ScaleOf(k));
      copies_.push_back(std::move(c));
    }
    return true;
  }
  EclCascade* Point(const Sample& s) const {
    EclCascade* c = copies_[size_t(s.slot)].get();
    c->sum.data = s.sums.data();
    c->sqsum.data = s.squares.data();
    return c;
  }
  bool Accepts(const Sample& s) const {
    int32_t score = 0;
    return ecl_zfRunLUTHaarClassifierCascade(Point(s), 0, 0, 0, ScaleIndex(s.slot), &score) == 1;
  }
  int32_t Norm(const Sample& s) const { return ecl_ContrastNorm(Point(s), 0, 0, ScaleIndex(s.slot)); }

 private:
  std::vector<CascadePtr> copies_;
};

void Calibrate(std::vector<int64_t> products, TableFeature& f) {
  const size_t n = products.size();
  std::nth_element(products.begin(), products.begin() + n / 50, products.end());
  const int64_t lo = std::clamp<int64_t>(products[n / 50], INT32_MIN + 16384, INT32_MAX - 16384);
  std::nth_element(products.begin(), products.begin() + (n - 1 - n / 50), products.end());
  const int64_t hi = products[n - 1 - n / 50];
  f.lutOffset = int32_t(8192 + lo);  // bin offset -lo
  const int64_t span = ((hi - lo) >> 14) + 1;
  f.lutScale = int32_t(std::clamp<int64_t>((int64_t{lutcascade::kBins} << 21) / std::max<int64_t>(span, 1), 1, INT32_MAX));
}

class StageTrainer {
 public:
  StageTrainer(const TrainOptions& o, const Geometry6& g, std::mt19937& random) : o_(o), g_(g), random_(random) {}

  bool MakeCandidates() {
    candidates_.clear();
    for (int i = 0; i < o_.candidates; ++i) candidates_.push_back(RandomFeature(random_, g_.W, g_.H));
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const TableFeature& a, const TableFeature& b) { return a.type < b.type; });
    if (!judge_.Load(eclcascade::BuildEclTable(g_.W, g_.H, {TableStage{0, candidates_}}), g_)) return false;
    for (int k = 0; k < kSlots; ++k) {
      Sample probe;
      probe.slot = k;
      const EclCascade* c = judge_.Point(probe);
      const int32_t* refs = c->stages[0].scaleCorners[ScaleIndex(k)];
      for (size_t j = 0; j < candidates_.size(); ++j) {
        refs_[k].push_back(refs);
        refs += candidates_[j].type == 3 ? 12 : 8;
      }
    }
    return true;
  }

  TableStage Train(std::vector<Sample>& samples) {
    double positives = 0;
    for (const auto& s : samples) positives += s.label > 0;
    for (auto& s : samples) {
      s.sum = 0;
      s.weight = 0.5 / (s.label > 0 ? positives : double(samples.size()) - positives);
    }
    TableStage stage;
    std::vector<int32_t> bins(samples.size()), bestBins;
    std::vector<int64_t> values(samples.size()), products(samples.size());
    for (int round = 0; round < o_.maxWeakPerStage; ++round) {
      double bestZ = 1e300;
      TableFeature best;
      for (int t = 0; t < o_.triedPerRound; ++t) {
        const size_t j = random_() % candidates_.size();
        TableFeature f = candidates_[j];
        for (size_t i = 0; i < samples.size(); ++i) {
          values[i] = eclgeom::Response(f.type, refs_[samples[i].slot][j], samples[i].sums.data());
          products[i] = values[i] * samples[i].norm;
        }
        Calibrate(products, f);
        double wp[lutcascade::kBins] = {}, wn[lutcascade::kBins] = {};
        for (size_t i = 0; i < samples.size(); ++i) {
          bins[i] = ecl_Bin(values[i], samples[i].norm, 8192 - f.lutOffset, f.lutScale);
          (samples[i].label > 0 ? wp : wn)[bins[i]] += samples[i].weight;
        }
        double z = 0;
        for (int b = 0; b < lutcascade::kBins; ++b) z += std::sqrt(wp[b] * wn[b]);
        if (z < bestZ) {
          bestZ = z;
          for (int b = 0; b < lutcascade::kBins; ++b)
            f.lut[b] = int32_t(std::lround(std::clamp(0.5 * std::log((wp[b] + 1e-6) / (wn[b] + 1e-6)), -12.0, 12.0) * kLutScale));
          best = f;
          bestBins = bins;
        }
      }
      stage.features.push_back(best);
      double total = 0;
      for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t score = best.lut[bestBins[i]];
        samples[i].sum += score;
        samples[i].weight *= std::exp(-samples[i].label * score / kLutScale);
        total += samples[i].weight;
      }
      for (auto& s : samples) s.weight /= total;
      std::vector<int64_t> sums;
      for (const auto& s : samples)
        if (s.label > 0) sums.push_back(s.sum);
      std::sort(sums.begin(), sums.end());
      const int64_t threshold = sums[size_t((1.0 - o_.stageHit) * double(sums.size()))];
      stage.threshold = int32_t(threshold + kThresholdShift);
      double passing = 0, negatives = 0;
      for (const auto& s : samples)
        if (s.label < 0) negatives += 1, passing += s.sum >= threshold;
      if (round >= 1 && passing <= o_.stageFalse * negatives) break;
    }
    return stage;
  }

 private:
  const TrainOptions& o_;
  const Geometry6& g_;
  std::mt19937& random_;
  std::vector<TableFeature> candidates_;
  std::vector<const int32_t*> refs_[kSlots];
  Judge judge_;
};

}  // namespace

bool TrainLandmark(const TrainOptions& o, const std::vector<cv::Mat>& crops, const std::vector<cv::Mat>& pictures,
                   std::vector<int32_t>& table, LandmarkSummary& summary, std::string& error) {
  const Geometry6 g(o.width, o.height);
  std::mt19937 random(o.seed);
  Judge windowJudge;  // any table of this window gives the contrast factors
  if (!windowJudge.Load(eclcascade::BuildEclTable(o.width, o.height, {TableStage{0, {RandomFeature(random, o.width, o.height)}}}), g)) {
    error = "the window does not make a table";
    return false;
  }
  std::vector<Sample> positives;
  for (size_t i = 0; i < crops.size(); ++i) {
    Sample s;
    s.slot = int(i % kSlots);
    s.label = +1;
    cv::Mat box, canvas;
    cv::resize(crops[i], box, cv::Size(g.boxWidth[s.slot], g.boxHeight[s.slot]), 0, 0, cv::INTER_AREA);
    cv::copyMakeBorder(box, canvas, 0, kMargin, 0, kMargin, cv::BORDER_REPLICATE);
    Integrate(canvas, s);
    s.norm = windowJudge.Norm(s);
    if (s.norm > 0) positives.push_back(std::move(s));
  }
  const size_t positiveTotal = positives.size();
  if (positiveTotal < 10) {
    error = "too few positives with contrast";
    return false;
  }
  std::vector<TableStage> stages;
  Judge cascade;
  std::vector<Sample> negatives;
  for (int k = 0; k < o.stages; ++k) {
    int64_t tried = 0;
    const int64_t limit = int64_t{o.negatives} * 400;
    while (int(negatives.size()) < o.negatives && tried < limit) {
      ++tried;
      const cv::Mat& p = pictures[random() % pictures.size()];
      Sample n;
      n.slot = int(random() % kSlots);
      n.label = -1;
      const int cw = g.canvasWidth[n.slot], ch = g.canvasHeight[n.slot];
      if (p.cols < cw || p.rows < ch) continue;
      const cv::Rect cut(int(random() % uint32_t(p.cols - cw + 1)), int(random() % uint32_t(p.rows - ch + 1)), cw, ch);
      Integrate(p(cut), n);
      n.norm = windowJudge.Norm(n);
      if (n.norm == 0) continue;
      if (!stages.empty() && !cascade.Accepts(n)) continue;
      negatives.push_back(std::move(n));
    }
    if (negatives.size() < size_t(std::max(10, o.negatives / 100))) {
      std::printf("stage=%d negatives exhausted after %lld windows: %zu stages\n", k, (long long)tried, stages.size());
      break;
    }
    StageTrainer trainer(o, g, random);
    if (!trainer.MakeCandidates()) {
      error = "candidate features do not load";
      return false;
    }
    std::vector<Sample> samples;
    for (auto& s : positives) samples.push_back(std::move(s));
    for (auto& s : negatives) samples.push_back(std::move(s));
    positives.clear();
    negatives.clear();
    const TableStage stage = trainer.Train(samples);
    stages.push_back(stage);
    table = eclcascade::BuildEclTable(o.width, o.height, stages);
    if (!cascade.Load(table, g)) {
      error = "the trained table does not load";
      return false;
    }
    // The runtime must make the trainer's decision on every training window.
    int64_t negativeTotal = 0;
    for (auto& s : samples) {
      const bool passes = s.sum >= stage.threshold - kThresholdShift;
      if (cascade.Accepts(s) != passes) {
        error = "the runtime disagrees with the trainer on a training window";
        return false;
      }
      negativeTotal += s.label < 0;
      if (passes) (s.label > 0 ? positives : negatives).push_back(std::move(s));
    }
    summary.hit = double(positives.size()) / double(positiveTotal);
    summary.falseRate = double(negatives.size()) / double(std::max<int64_t>(negativeTotal, 1));
    std::printf("stage=%d weak=%zu threshold=%d positives=%zu negatives_passed=%zu/%lld\n", k, stage.features.size(),
                stage.threshold, positives.size(), negatives.size(), (long long)negativeTotal);
    std::fflush(stdout);
  }
  if (stages.empty()) {
    error = "no stage could be trained";
    return false;
  }
  return true;
}

bool TrainLandmarkFromFolders(const TrainOptions& o, std::vector<int32_t>& table, LandmarkSummary& summary,
                              std::string& error) {
  std::vector<cv::Mat> crops, pictures;
  if (!LoadGreyPictures(o.posDir, 0, crops, error) || !LoadGreyPictures(o.negDir, kNegativeSide, pictures, error))
    return false;
  return TrainLandmark(o, crops, pictures, table, summary, error);
}

}  // namespace lutboost
