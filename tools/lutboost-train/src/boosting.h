// The boosting every table form of the trainer shares (train.h gives its rules). A form is what
// differs between the runtimes the tables are made for:
//
//   Window, Factor, Sum   a training window as the runtime sees it, its contrast factor, and the
//                         type the runtime adds a stage's bin scores in
//   Judge                 a table loaded as the runtime judges windows:
//                         bool Load(table, geometry), bool Accepts(window)
//   Candidates            the candidate features of a stage loaded once:
//                         bool Load(form, features), int64_t Value(j, type, window)
//   kScales, geometry     the scales windows are judged at, and their sizes
//   RandomFeature(random), Table(stages), Crop(crop, scale), Cut(random, picture, scale, window)
//   Contrast(judge, window, factor)   false for a flat window
//   Calibrate(products, feature), Bin(value, factor, feature)
//   Threshold(lowest kept sum), Passes(sum, threshold), Progress(stage index, stage, count)
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "cascade/lut_table.h"
#include "train.h"

namespace lutboost {

constexpr double kLutScale = 1 << 20;  // real-valued bin scores into integers

// A feature rectangle as the tables hold it.
inline std::array<uint8_t, 4> R(int x, int y, int w, int h) {
  return {uint8_t(x), uint8_t(y), uint8_t(w), uint8_t(h)};
}

template <class Form>
struct Sample {
  typename Form::Window window;
  typename Form::Factor factor = 0;
  int label = 0;               // +1 positive, -1 negative
  typename Form::Sum sum = 0;  // the current stage's
  double weight = 0;
};

// A trained stage on its training windows.
struct StageCount {
  int64_t positivesAtStart = 0;  // positives with contrast, before the first stage
  int64_t windows = 0, negatives = 0;
  int64_t positivesPassed = 0, negativesPassed = 0;
};

template <class Form>
class StageTrainer {
 public:
  StageTrainer(const TrainOptions& o, const Form& form, std::mt19937& random) : o_(o), form_(form), random_(random) {}

  bool MakeCandidates() {
    candidates_.clear();
    for (int i = 0; i < o_.candidates; ++i) candidates_.push_back(form_.RandomFeature(random_));
    std::stable_sort(
        candidates_.begin(), candidates_.end(),
        [](const lutcascade::TableFeature& a, const lutcascade::TableFeature& b) { return a.type < b.type; });
    return loaded_.Load(form_, candidates_);
  }

  lutcascade::TableStage Train(std::vector<Sample<Form>>& samples) {
    using Sum = typename Form::Sum;
    using Wrapping = std::make_unsigned_t<Sum>;
    constexpr int kBins = lutcascade::kBins;
    double positives = 0;
    for (const auto& s : samples) positives += s.label > 0;
    for (auto& s : samples) {
      s.sum = 0;
      s.weight = 0.5 / (s.label > 0 ? positives : double(samples.size()) - positives);
    }
    lutcascade::TableStage stage;
    std::vector<int32_t> bins(samples.size()), bestBins;
    std::vector<int64_t> values(samples.size()), products(samples.size());
    for (int round = 0; round < o_.maxWeakPerStage; ++round) {
      double bestZ = 1e300;
      lutcascade::TableFeature best;
      for (int t = 0; t < o_.triedPerRound; ++t) {
        const size_t j = random_() % candidates_.size();
        lutcascade::TableFeature f = candidates_[j];
        for (size_t i = 0; i < samples.size(); ++i) {
          values[i] = loaded_.Value(j, f.type, samples[i].window);
          products[i] = values[i] * int64_t{samples[i].factor};
        }
        Form::Calibrate(products, f);
        double wp[kBins] = {}, wn[kBins] = {};
        for (size_t i = 0; i < samples.size(); ++i) {
          bins[i] = Form::Bin(values[i], samples[i].factor, f);
          (samples[i].label > 0 ? wp : wn)[bins[i]] += samples[i].weight;
        }
        double z = 0;
        for (int b = 0; b < kBins; ++b) z += std::sqrt(wp[b] * wn[b]);
        if (z < bestZ) {
          bestZ = z;
          const double eps = 1e-6;
          for (int b = 0; b < kBins; ++b)
            f.lut[b] = int32_t(
                std::lround(std::clamp(0.5 * std::log((wp[b] + eps) / (wn[b] + eps)), -12.0, 12.0) * kLutScale));
          best = f;
          bestBins = bins;
        }
      }
      stage.features.push_back(best);
      double total = 0;
      for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t score = best.lut[bestBins[i]];
        // Added as the runtime adds, wrapping in the width of its sums.
        samples[i].sum = Sum(Wrapping(samples[i].sum) + Wrapping(score));
        samples[i].weight *= std::exp(-samples[i].label * score / kLutScale);
        total += samples[i].weight;
      }
      for (auto& s : samples) s.weight /= total;
      // The stage keeps its hit rate on the positives.
      std::vector<Sum> sums;
      for (const auto& s : samples)
        if (s.label > 0) sums.push_back(s.sum);
      std::sort(sums.begin(), sums.end());
      stage.threshold = Form::Threshold(sums[size_t((1.0 - o_.stageHit) * double(sums.size()))]);
      double passing = 0, negatives = 0;
      for (const auto& s : samples)
        if (s.label < 0) negatives += 1, passing += Form::Passes(s.sum, stage.threshold);
      if (round >= 1 && passing <= o_.stageFalse * negatives) break;
    }
    return stage;
  }

 private:
  const TrainOptions& o_;
  const Form& form_;
  std::mt19937& random_;
  std::vector<lutcascade::TableFeature> candidates_;
  typename Form::Candidates loaded_;
};

// The cascade of options.stages stages from grey crops and negative pictures, or false with a
// message. Progress lines go to standard output.
template <class Form>
bool TrainCascade(const TrainOptions& o, Form& form, const std::vector<cv::Mat>& crops,
                  const std::vector<cv::Mat>& pictures, std::vector<int32_t>& table, std::string& error) {
  using lutcascade::TableStage;
  std::mt19937 random(o.seed);
  typename Form::Judge windowJudge;  // any table of this window gives the contrast factors
  if (!windowJudge.Load(form.Table({TableStage{0, {form.RandomFeature(random)}}}), form.geometry)) {
    error = "the window does not make a table";
    return false;
  }
  std::vector<Sample<Form>> positives;
  for (size_t i = 0; i < crops.size(); ++i) {
    Sample<Form> s;
    s.window = form.Crop(crops[i], int(i % Form::kScales));
    s.label = +1;
    if (Form::Contrast(windowJudge, s.window, s.factor)) positives.push_back(std::move(s));
  }
  StageCount count;
  count.positivesAtStart = int64_t(positives.size());
  if (positives.size() < 10) {
    error = "too few positives with contrast";
    return false;
  }
  std::vector<TableStage> stages;
  typename Form::Judge cascade;  // the stages so far
  std::vector<Sample<Form>> negatives;
  for (int k = 0; k < o.stages; ++k) {
    // Bootstrapping: windows of the negative pictures that every stage so far accepts.
    int64_t tried = 0;
    const int64_t limit = int64_t{o.negatives} * 400;
    while (int(negatives.size()) < o.negatives && tried < limit) {
      ++tried;
      const cv::Mat& p = pictures[random() % pictures.size()];
      const int scale = int(random() % Form::kScales);
      Sample<Form> n;
      n.label = -1;
      if (!form.Cut(random, p, scale, n.window) || !Form::Contrast(windowJudge, n.window, n.factor)) continue;
      if (!stages.empty() && !cascade.Accepts(n.window)) continue;
      negatives.push_back(std::move(n));
    }
    if (negatives.size() < size_t(std::max(10, o.negatives / 100))) {
      std::printf("stage=%d negatives exhausted after %lld windows: %zu stages\n", k, (long long)tried, stages.size());
      break;
    }
    StageTrainer<Form> trainer(o, form, random);
    if (!trainer.MakeCandidates()) {
      error = "candidate features do not load";
      return false;
    }
    std::vector<Sample<Form>> samples;
    for (auto& s : positives) samples.push_back(std::move(s));
    for (auto& s : negatives) samples.push_back(std::move(s));
    positives.clear();
    negatives.clear();
    const TableStage stage = trainer.Train(samples);
    stages.push_back(stage);
    table = form.Table(stages);
    if (!cascade.Load(table, form.geometry)) {
      error = "the trained table does not load";
      return false;
    }
    // The runtime must make the trainer's decision on every training window.
    count.windows = int64_t(samples.size());
    count.negatives = 0;
    for (auto& s : samples) {
      const bool passes = Form::Passes(s.sum, stage.threshold);
      if (cascade.Accepts(s.window) != passes) {
        error = "the runtime disagrees with the trainer on a training window";
        return false;
      }
      count.negatives += s.label < 0;
      if (passes) (s.label > 0 ? positives : negatives).push_back(std::move(s));
    }
    count.positivesPassed = int64_t(positives.size());
    count.negativesPassed = int64_t(negatives.size());
    form.Progress(k, stage, count);
    std::fflush(stdout);
  }
  if (stages.empty()) {
    error = "no stage could be trained";
    return false;
  }
  return true;
}

}  // namespace lutboost
