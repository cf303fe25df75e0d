#include "train.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "cascade/lut_table.h"
#include "evaluate.h"
#include "judge.h"
#include "samples.h"

namespace lutboost {
namespace {

using lutcascade::kBins;
using lutcascade::TableFeature;
using lutcascade::TableStage;

constexpr double kLutScale = 1 << 20;  // real-valued bin scores into integers

std::array<uint8_t, 4> R(int x, int y, int w, int h) { return {uint8_t(x), uint8_t(y), uint8_t(w), uint8_t(h)}; }

// A random feature of the given type inside the window (the loader's own check decides).
TableFeature RandomFeature(std::mt19937& random, int W, int H) {
  for (;;) {
    auto pick = [&](int n) { return n > 0 ? int(random() % uint32_t(n)) : 0; };
    TableFeature f;
    f.type = 1 + pick(6);
    const bool equal = random() & 1;  // parts stacked vertically
    const int parts = f.type == 1 || f.type == 4 ? 2 : f.type == 6 ? 4 : 3;
    const int w1 = 1 + pick(equal ? W - 1 : W / parts), h1 = 1 + pick(equal ? H / parts : H - 1);
    const int bw = equal ? w1 : parts * w1, bh = equal ? parts * h1 : h1;
    const int x0 = pick(W - bw + 1), y0 = pick(H - bh + 1);
    const int part = pick(parts);
    const int x1 = equal ? x0 : x0 + part * w1, y1 = equal ? y0 + part * h1 : y0;
    switch (f.type) {
      case 1:
      case 5:
      case 6: f.rects = {R(x0, y0, equal ? w1 : bw, 0), R(x1, y1, w1, h1), {}}; break;
      case 2:  // the middle band
        f.rects = {R(x0, y0, equal ? w1 : bw, 0), R(equal ? x0 : x0 + w1, equal ? y0 + h1 : y0, w1, h1), {}};
        break;
      case 3: {
        const int a = 1 + pick(W / 2), b = 1 + pick(H / 2);
        const int x = pick(W - 2 * a + 1), y = pick(H - 2 * b + 1);
        f.rects = {R(x, y, 2 * a, 2 * b), R(x, y, a, b), R(x + a, y + b, a, b)};
        break;
      }
      default: {  // A and a neighbour of its size (transposed when the widths differ)
        const int x = pick(W - w1 + 1), y = pick(H - h1 + 1);
        f.rects = {R(x0, y0, equal ? w1 : w1 + 1, 0), R(x, y, w1, h1), {}};
        break;
      }
    }
    const auto one = lutcascade::BuildLutTable(W, H, {TableStage{0, {f}}}, 4);
    if (!*lutcascade::ValidateLutTable(one.data(), one.size())) return f;
  }
}

struct Sample {
  Canvas canvas;
  int label;        // +1 positive, -1 negative
  uint32_t factor;  // the window's contrast factor at its scale
  int32_t sum = 0;  // the current stage's integer sum
  double weight = 0;
};

// The 2nd and 98th percentiles of value x factor set lutOffset and lutScale: 48 bins between.
void Calibrate(std::vector<int64_t> products, TableFeature& f) {
  const size_t n = products.size();
  std::nth_element(products.begin(), products.begin() + n / 50, products.end());
  const int64_t lo = products[n / 50];
  std::nth_element(products.begin(), products.begin() + (n - 1 - n / 50), products.end());
  const int64_t hi = products[n - 1 - n / 50];
  f.lutOffset = int32_t(std::clamp<int64_t>(lo, INT32_MIN, INT32_MAX));
  const int64_t span = ((hi - f.lutOffset) >> 14) + 1;
  f.lutScale = int32_t(std::clamp<int64_t>((int64_t{kBins} << 20) / std::max<int64_t>(span, 1), 1, INT32_MAX));
}

class StageTrainer {
 public:
  StageTrainer(const TrainOptions& o, const Geometry& g, std::mt19937& random) : o_(o), g_(g), random_(random) {}

  // Candidate features of this stage, loaded once per scale to give their corners.
  bool MakeCandidates() {
    candidates_.clear();
    for (int i = 0; i < o_.candidates; ++i) candidates_.push_back(RandomFeature(random_, o_.width, o_.height));
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const TableFeature& a, const TableFeature& b) { return a.type < b.type; });
    return judge_.Load(lutcascade::BuildLutTable(o_.width, o_.height, {TableStage{0, candidates_}}, 4), g_);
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
    std::vector<int64_t> products(samples.size());
    for (int round = 0; round < o_.maxWeakPerStage; ++round) {
      double bestZ = 1e300;
      TableFeature best;
      for (int t = 0; t < o_.triedPerRound; ++t) {
        const size_t j = random_() % candidates_.size();
        TableFeature f = candidates_[j];
        std::vector<int64_t> values(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
          const auto* c = judge_.Bind(samples[i].canvas);
          values[i] = lutcascade::FeatureValue(f.type, c->stages[0].features[j].current,
                                               reinterpret_cast<const int32_t*>(samples[i].canvas.sums.data()));
          products[i] = values[i] * int64_t{samples[i].factor};
        }
        Calibrate(products, f);
        double wp[kBins] = {}, wn[kBins] = {};
        for (size_t i = 0; i < samples.size(); ++i) {
          bins[i] = lutcascade::LutBin(values[i], samples[i].factor, f.lutOffset, f.lutScale);
          (samples[i].label > 0 ? wp : wn)[bins[i]] += samples[i].weight;
        }
        double z = 0;
        for (int b = 0; b < kBins; ++b) z += std::sqrt(wp[b] * wn[b]);
        if (z < bestZ) {
          bestZ = z;
          const double eps = 1e-6;
          for (int b = 0; b < kBins; ++b)
            f.lut[b] = int32_t(std::lround(std::clamp(0.5 * std::log((wp[b] + eps) / (wn[b] + eps)), -12.0, 12.0) * kLutScale));
          best = f;
          bestBins = bins;
        }
      }
      stage.features.push_back(best);
      double total = 0;
      for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t score = best.lut[bestBins[i]];
        samples[i].sum = int32_t(uint32_t(samples[i].sum) + uint32_t(score));
        samples[i].weight *= std::exp(-samples[i].label * score / kLutScale);
        total += samples[i].weight;
      }
      for (auto& s : samples) s.weight /= total;
      // Threshold: the stage keeps its hit rate; windows pass when their sum is above it.
      std::vector<int32_t> sums;
      for (const auto& s : samples)
        if (s.label > 0) sums.push_back(s.sum);
      std::sort(sums.begin(), sums.end());
      stage.threshold = sums[size_t((1.0 - o_.stageHit) * double(sums.size()))] - 1;
      double passing = 0, negatives = 0;
      for (const auto& s : samples)
        if (s.label < 0) negatives += 1, passing += s.sum > stage.threshold;
      if (round >= 1 && passing <= o_.stageFalse * negatives) break;
    }
    return stage;
  }

 private:
  const TrainOptions& o_;
  const Geometry& g_;
  std::mt19937& random_;
  std::vector<TableFeature> candidates_;
  ScaledJudge judge_;
};

// A window's contrast factor through the runtime; false for a flat window.
bool Factor(const ScaledJudge& judge, const Canvas& canvas, uint32_t& factor) {
  return lutcascade::zfRunPositionTb(judge.Bind(canvas), 0, &factor) == 1;
}

}  // namespace

bool Train(const TrainOptions& o, std::vector<int32_t>& table, std::string& error) {
  const Geometry g(o.width, o.height);
  std::mt19937 random(o.seed);
  std::vector<cv::Mat> crops, pictures;
  if (!LoadGreyPictures(o.posDir, 0, crops, error) || !LoadGreyPictures(o.negDir, kNegativeSide, pictures, error))
    return false;
  // Any table of this window gives the contrast factors: the inner window is the window's.
  ScaledJudge windowJudge;
  windowJudge.Load(lutcascade::BuildLutTable(o.width, o.height, {TableStage{0, {RandomFeature(random, o.width, o.height)}}}, 4), g);

  std::vector<Sample> positives;
  for (size_t i = 0; i < crops.size(); ++i) {
    Sample s{CropCanvas(g, crops[i], int(i % kScales)), +1, 0};
    if (Factor(windowJudge, s.canvas, s.factor)) positives.push_back(std::move(s));
  }
  std::vector<TableStage> stages;
  ScaledJudge cascade;  // the stages so far
  std::vector<Sample> negatives;
  for (int k = 0; k < o.stages; ++k) {
    // Bootstrapping: windows of the negative pictures that every stage so far accepts.
    int64_t tried = 0;
    const int64_t limit = int64_t{o.negatives} * 400;
    while (int(negatives.size()) < o.negatives && tried < limit) {
      ++tried;
      const cv::Mat& p = pictures[random() % pictures.size()];
      const int s = int(random() % kScales);
      if (p.cols < g.boxWidth[s] || p.rows < g.boxHeight[s]) continue;
      Sample n{CutCanvas(g, p, int(random() % (p.cols - g.boxWidth[s] + 1)), int(random() % (p.rows - g.boxHeight[s] + 1)), s),
               -1, 0};
      if (!Factor(windowJudge, n.canvas, n.factor)) continue;
      if (!stages.empty() && !cascade.Accepts(n.canvas)) continue;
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
    table = lutcascade::BuildLutTable(o.width, o.height, stages, 4);
    if (!cascade.Load(table, g)) {
      error = "the trained table does not load";
      return false;
    }
    // The runtime must make the trainer's decision on every training window.
    for (auto& s : samples) {
      const bool trainer = s.sum > stage.threshold;
      if (cascade.Accepts(s.canvas) != trainer) {
        error = "the runtime disagrees with the trainer on a training window";
        return false;
      }
      if (!trainer) continue;
      (s.label > 0 ? positives : negatives).push_back(std::move(s));
    }
    const auto kept = int64_t(positives.size()), passed = int64_t(negatives.size());
    const int64_t total = int64_t(samples.size()) - kept;
    std::printf("stage=%d weak=%zu threshold=%d positives=%lld negatives_passed=%lld/%lld\n", k, stage.features.size(),
                stage.threshold, (long long)kept, (long long)passed, (long long)total);
    std::fflush(stdout);
  }
  if (stages.empty()) {
    error = "no stage could be trained";
    return false;
  }
  return true;
}

}  // namespace lutboost
