#include "boost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "redeye/eye_cascade.h"

namespace eyetrain {

namespace {

using redeye::kEyeBins;
using redeye::kEyeCumulativeThresholds;
using redeye::kEyeStageFeatures;
using redeye::kEyeStages;
using redeye::kEyeStageThresholds;

constexpr double kScoreScale = 100.0;

int32_t BinOf(const TrainedFeature& f, int32_t v) {
  return std::clamp((v - f.binOrigin) / f.binWidth, 0, kEyeBins - 1);
}

// Bin origin and width from the 1st and 99th percentile of the feature's values over all rows,
// within the 16-bit table fields.
void ChooseBins(const SampleTable& a, const SampleTable& b, size_t feature, TrainedFeature& out) {
  std::vector<int32_t> values;
  for (size_t i = 0; i < a.rows(); ++i) values.push_back(a.Row(i)[feature]);
  for (size_t i = 0; i < b.rows(); ++i) values.push_back(b.Row(i)[feature]);
  const size_t lo = values.size() / 100, hi = values.size() - 1 - values.size() / 100;
  std::nth_element(values.begin(), values.begin() + lo, values.end());
  const int32_t low = values[lo];
  std::nth_element(values.begin(), values.begin() + hi, values.end());
  const int32_t high = values[hi];
  out.binOrigin = std::clamp(low, -32768, 32767);
  out.binWidth = std::clamp((high - out.binOrigin + kEyeBins - 1) / kEyeBins, 1, 32767);
}

int32_t Score(const TrainedFeature& f, const int32_t* row, size_t column) {
  return f.scores[BinOf(f, row[column])];
}

}  // namespace

bool Accepts(const std::vector<TrainedFeature>& cascade, const SampleTable& table, size_t row) {
  // Columns of the table are the candidate features; a trained feature is found by its geometry.
  const auto& features = table.features();
  int32_t total = 0;
  size_t next = 0;
  for (int32_t s = 0; s < kEyeStages; ++s) {
    int32_t sum = 0;
    for (int32_t i = 0; i < kEyeStageFeatures[s]; ++i, ++next) {
      const TrainedFeature& f = cascade[next];
      size_t column = 0;
      while (column < features.size() && std::memcmp(&features[column], &f.feature, sizeof(Feature)) != 0) ++column;
      sum += Score(f, table.Row(row), column);
    }
    if (sum < kEyeStageThresholds[s]) return false;
    total += sum;
    if (total < kEyeCumulativeThresholds[s]) return false;
  }
  return true;
}

std::vector<TrainedFeature> TrainCascade(const SampleTable& positives, const SampleTable& negatives, double keep,
                                         std::vector<StageReport>& report) {
  const size_t F = positives.features().size();
  std::vector<TrainedFeature> bins(F);
  for (size_t f = 0; f < F; ++f) {
    bins[f].feature = positives.features()[f];
    ChooseBins(positives, negatives, f, bins[f]);
  }
  // Precomputed bin of every value.
  const auto binTable = [&](const SampleTable& t) {
    std::vector<uint8_t> out(t.rows() * F);
    for (size_t i = 0; i < t.rows(); ++i)
      for (size_t f = 0; f < F; ++f) out[i * F + f] = uint8_t(BinOf(bins[f], t.Row(i)[f]));
    return out;
  };
  const std::vector<uint8_t> posBins = binTable(positives), negBins = binTable(negatives);

  std::vector<size_t> pos(positives.rows()), neg(negatives.rows());
  for (size_t i = 0; i < pos.size(); ++i) pos[i] = i;
  for (size_t i = 0; i < neg.size(); ++i) neg[i] = i;
  std::vector<int32_t> posTotal(positives.rows(), 0), negTotal(negatives.rows(), 0);
  std::vector<TrainedFeature> cascade;

  for (int32_t s = 0; s < kEyeStages; ++s) {
    std::vector<double> wp(pos.size(), 0.5 / double(pos.size())),
        wn(neg.size(), 0.5 / double(std::max<size_t>(neg.size(), 1)));
    std::vector<int32_t> posSum(pos.size(), 0), negSum(neg.size(), 0);
    const size_t stageStart = cascade.size();
    for (int32_t round = 0; round < kEyeStageFeatures[s]; ++round) {
      double bestZ = 1e300;
      size_t best = 0;
      double bestHp[16] = {}, bestHn[16] = {};
      for (size_t f = 0; f < F; ++f) {
        double hp[16] = {}, hn[16] = {};
        for (size_t i = 0; i < pos.size(); ++i) hp[posBins[pos[i] * F + f]] += wp[i];
        for (size_t i = 0; i < neg.size(); ++i) hn[negBins[neg[i] * F + f]] += wn[i];
        double z = 0;
        for (int b = 0; b < 16; ++b) z += std::sqrt(hp[b] * hn[b]);
        if (z < bestZ) {
          bestZ = z;
          best = f;
          std::copy(hp, hp + 16, bestHp);
          std::copy(hn, hn + 16, bestHn);
        }
      }
      TrainedFeature chosen = bins[best];
      const double eps = 1e-4;
      // Without negatives left a feature has nothing to tell apart: it scores 0.
      if (neg.empty()) std::fill_n(bestHp, 16, 0.0);
      for (int b = 0; b < 16; ++b)
        chosen.scores[b] = int32_t(std::lround(
            std::clamp(kScoreScale * 0.5 * std::log((bestHp[b] + eps) / (bestHn[b] + eps)), -1500.0, 1500.0)));
      double sumP = 0, sumN = 0;
      for (size_t i = 0; i < pos.size(); ++i) {
        const int32_t h = chosen.scores[posBins[pos[i] * F + best]];
        posSum[i] += h;
        wp[i] *= std::exp(-double(h) / kScoreScale);
        sumP += wp[i];
      }
      for (size_t i = 0; i < neg.size(); ++i) {
        const int32_t h = chosen.scores[negBins[neg[i] * F + best]];
        negSum[i] += h;
        wn[i] *= std::exp(double(h) / kScoreScale);
        sumN += wn[i];
      }
      for (double& w : wp) w *= 0.5 / sumP;
      if (sumN > 0)
        for (double& w : wn) w *= 0.5 / sumN;
      cascade.push_back(chosen);
    }
    // Shift so that the share `keep` of the positives meets both thresholds.
    std::vector<int32_t> need(pos.size());
    for (size_t i = 0; i < pos.size(); ++i)
      need[i] =
          std::max(kEyeStageThresholds[s] - posSum[i], kEyeCumulativeThresholds[s] - posTotal[pos[i]] - posSum[i]);
    const size_t at = std::min(need.size() - 1, size_t(double(need.size()) * keep));
    std::nth_element(need.begin(), need.begin() + at, need.end());
    const int32_t shift = need[at];
    for (int32_t& v : cascade[stageStart].scores) v = std::clamp(v + shift, -32768, 32767);
    const auto passes = [&](int32_t sum, int32_t total) {
      return sum + shift >= kEyeStageThresholds[s] && total + sum + shift >= kEyeCumulativeThresholds[s];
    };
    StageReport r{0, int32_t(pos.size()), 0, int32_t(neg.size())};
    std::vector<size_t> keptPos, keptNeg;
    for (size_t i = 0; i < pos.size(); ++i)
      if (passes(posSum[i], posTotal[pos[i]])) {
        posTotal[pos[i]] += posSum[i] + shift;
        keptPos.push_back(pos[i]);
      }
    for (size_t i = 0; i < neg.size(); ++i)
      if (passes(negSum[i], negTotal[neg[i]])) {
        negTotal[neg[i]] += negSum[i] + shift;
        keptNeg.push_back(neg[i]);
      }
    r.positivesKept = int32_t(keptPos.size());
    r.negativesKept = int32_t(keptNeg.size());
    report.push_back(r);
    pos.swap(keptPos);
    neg.swap(keptNeg);
  }
  return cascade;
}

std::string TableSource(const std::vector<TrainedFeature>& cascade) {
  std::ostringstream out;
  out << "// Generated by tools/redeye-eye-train/regenerate-eye-table: the trained eye verification\n"
         "// cascade. Do not edit.\n#include \"redeye/eye_cascade.h\"\n\nnamespace redeye {\n\n";
  out << "const uint8_t cFType[kEyeFeatures * 6] = {\n";
  for (const TrainedFeature& f : cascade)
    out << "    " << int(f.feature.channel) << ", " << int(f.feature.kind) << ", " << int(f.feature.x) << ", "
        << int(f.feature.y) << ", " << int(f.feature.width) << ", " << int(f.feature.height) << ",\n";
  out << "};\n\nconst int16_t fLeftAndBin[kEyeFeatures * 2] = {\n";
  for (const TrainedFeature& f : cascade) out << "    " << f.binOrigin << ", " << f.binWidth << ",\n";
  out << "};\n\nconst int16_t fHVals[kEyeFeatures * kEyeBins] = {\n";
  for (const TrainedFeature& f : cascade) {
    out << "   ";
    for (int32_t v : f.scores) out << " " << v << ",";
    out << "\n";
  }
  out << "};\n\n}  // namespace redeye\n";
  return out.str();
}

}  // namespace eyetrain
