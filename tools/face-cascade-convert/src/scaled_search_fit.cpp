#include "scaled_search_fit.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "cascade/integral_images.h"
#include "cascade/lut_cascade.h"
#include "lut_conversion.h"

namespace facecascade {
namespace {

using lutcascade::ScaledLutCascade;
using lutcascade::TableFeature;
using lutcascade::TableStage;

constexpr int kScales = 6, kFirstExponent = 3;  // the blink engine's eye search
constexpr int kWorkWidth = 72, kWorkHeight = 65, kRow = kWorkWidth + 1;
constexpr int32_t kConvertedLutScale = 1 << 20;  // one bin per 2^14 of value x contrast factor
constexpr int64_t kFitBin24Origin = 24 * 16384;  // bin 24 starts at lutOffset + this
constexpr double kFitStageEpsilon = 1e-5;        // OpenCV lowers every stage threshold by this

// One working image: the runtime's integral images, and per scale the picture resampled as
// OpenCV's detector resamples it, with its floating point integral images.
struct Picture {
  std::vector<int32_t> sums, squares;
  cv::Mat resampledSums[kScales], resampledSquares[kScales];
};

struct Window {
  int32_t picture, scale, offset, px, py;  // offset in the runtime's integral image; (px, py) resampled
  uint32_t factor;                         // the runtime's contrast factor
  double contrast;                         // OpenCV's
  int32_t opencvStages;                    // stages OpenCV passes
  bool closed;                             // on a picture of closed eyes
};

double RectSum(const cv::Mat& integral, int x, int y, int w, int h) {
  return integral.at<double>(y + h, x + w) - integral.at<double>(y, x + w) - integral.at<double>(y + h, x) +
         integral.at<double>(y, x);
}

// OpenCV's normalised stump value of the feature at a window of the resampled picture.
double OpenCvValue(const HaarFeature& feature, const cv::Mat& integral, const Window& w) {
  double value = 0;
  for (const HaarRect& r : feature.rects)
    value += r.weight * RectSum(integral, w.px + r.x, w.py + r.y, r.width, r.height);
  return value / w.contrast;
}

double OpenCvLeaf(const OpenCvCascade& cascade, const WeakClassifier& weak, const cv::Mat& integral, const Window& w) {
  const TreeNode& node = weak.nodes[0];
  return weak.leaves[OpenCvValue(cascade.features[node.feature], integral, w) < node.threshold ? 0 : 1];
}

int32_t OpenCvStagesPassed(const OpenCvCascade& cascade, const cv::Mat& integral, const Window& w) {
  int32_t passed = 0;
  for (const Stage& stage : cascade.stages) {
    double sum = 0;
    for (const WeakClassifier& weak : stage.weak) sum += OpenCvLeaf(cascade, weak, integral, w);
    if (sum < stage.threshold - kFitStageEpsilon) break;
    ++passed;
  }
  return passed;
}

// Value x contrast factor, which the bins divide; saturated like the runtime's LutBin.
int64_t Product(int64_t value, uint32_t factor) {
  int64_t product;
  if (__builtin_mul_overflow(value, int64_t{factor}, &product)) return value < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
  return product;
}

// The runtime keeps a stage's features type by type, each type in the stage's order: per stage,
// the loaded index of each feature.
std::vector<std::vector<int32_t>> LoadedIndices(const std::vector<TableStage>& stages) {
  std::vector<std::vector<int32_t>> loaded;
  int32_t base = 0;
  for (const auto& stage : stages) {
    std::vector<int32_t> order(stage.features.size());
    for (size_t j = 0; j < order.size(); ++j) order[j] = int32_t(j);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return stage.features[a].type < stage.features[b].type; });
    std::vector<int32_t> at(order.size());
    for (size_t p = 0; p < order.size(); ++p) at[order[p]] = base + int32_t(p);
    loaded.push_back(at);
    base += int32_t(order.size());
  }
  return loaded;
}

// The runtime's judgement of the fitting windows: the loaded table's feature corners at every
// scale, and the integral images of the pictures.
class RuntimeJudge {
 public:
  RuntimeJudge(ScaledLutCascade* c, const std::vector<TableStage>& stages, const std::vector<Picture>& pictures)
      : stages_(stages), pictures_(pictures), loaded_(LoadedIndices(stages)) {
    for (int s = 0; s < kScales; ++s) {
      lutcascade::zfSetImagesForHaarClassifierCascade(c, s);
      const lutcascade::LutFeature* f = c->stages[0].features;
      for (int32_t n = 0; n < c->featureTotal; ++n)
        corners_[s].insert(corners_[s].end(), f[n].current, f[n].current + lutcascade::kCornersPerFeature);
    }
  }
  int64_t Value(size_t k, size_t j, const Window& w) const {
    const int32_t* corners = &corners_[w.scale][size_t(loaded_[k][j]) * lutcascade::kCornersPerFeature];
    return lutcascade::FeatureValue(stages_[k].features[j].type, corners, pictures_[w.picture].sums.data() + w.offset);
  }
  int32_t StageSum(size_t k, const Window& w) const {
    uint32_t sum = 0;  // wrapping like the runtime's words
    for (size_t j = 0; j < stages_[k].features.size(); ++j) {
      const TableFeature& f = stages_[k].features[j];
      sum += uint32_t(f.lut[lutcascade::LutBin(Value(k, j, w), w.factor, f.lutOffset, f.lutScale)]);
    }
    return int32_t(sum);
  }
  bool Accepts(const Window& w) const {
    for (size_t k = 0; k < stages_.size(); ++k)
      if (StageSum(k, w) <= stages_[k].threshold) return false;
    return true;
  }

 private:
  const std::vector<TableStage>& stages_;
  const std::vector<Picture>& pictures_;
  std::vector<std::vector<int32_t>> loaded_;
  std::vector<int32_t> corners_[kScales];
};

// Every window position the runtime can judge at each scale of the picture, with OpenCV's
// verdict at the same place of the resampled picture.
void AddWindows(const OpenCvCascade& cascade, ScaledLutCascade* c, const cv::Mat& image, bool closed,
                std::vector<Picture>& pictures, std::vector<Window>& windows) {
  Picture& p = pictures.emplace_back();
  const int32_t pitch = (kWorkWidth + 3) & ~3;
  std::vector<uint8_t> grey(size_t(pitch) * kWorkHeight);
  for (int y = 0; y < kWorkHeight; ++y) std::copy_n(image.ptr<uint8_t>(y), kWorkWidth, &grey[size_t(y) * pitch]);
  const WorkImage g{int32_t(sizeof(WorkImage)), kWorkWidth, kWorkHeight, kWorkDepth8U, 1, pitch, grey.data()};
  std::vector<double> scratch(size_t(kRow) * (kWorkHeight + 1));
  p.sums.assign(scratch.size(), 0);
  p.squares.assign(scratch.size(), 0);
  WorkImage sum{int32_t(sizeof(WorkImage)),
                kRow,
                kWorkHeight + 1,
                kWorkDepth32S,
                1,
                4 * kRow,
                reinterpret_cast<uint8_t*>(p.sums.data())};
  WorkImage sqsum = sum;
  sqsum.pixels = reinterpret_cast<uint8_t*>(p.squares.data());
  lutcascade::FillIntegralImages(g, sum, sqsum, scratch.data());
  lutcascade::zfInitialOneTimeForSetImages(c, &sum, &sqsum, 1.15f, kScales, kFirstExponent);
  const int iw = cascade.width - 2, ih = cascade.height - 2;
  for (int s = 0; s < kScales; ++s) {
    lutcascade::zfOneTimeForSetImages(c, s);
    const double f = lutcascade::scale115[s + kFirstExponent];
    cv::Mat resampled;
    cv::resize(image, resampled, cv::Size(cvRound(kWorkWidth / f), cvRound(kWorkHeight / f)), 0, 0, cv::INTER_LINEAR);
    cv::integral(resampled, p.resampledSums[s], p.resampledSquares[s], CV_64F, CV_64F);
    for (int y = 0; y + c->reachY[s] <= sum.height; ++y)
      for (int x = 0; x + c->reachX[s] <= sum.width; ++x) {
        Window w{int32_t(pictures.size() - 1), s, y * kRow + x, cvRound(x / f), cvRound(y / f), 0, 1.0, 0, closed};
        if (w.px + cascade.width > resampled.cols || w.py + cascade.height > resampled.rows) continue;
        if (!lutcascade::zfRunPositionTb(c, w.offset, &w.factor)) continue;  // flat
        const double area = double(iw) * ih;
        const double total = RectSum(p.resampledSums[s], w.px + 1, w.py + 1, iw, ih);
        const double v = area * RectSum(p.resampledSquares[s], w.px + 1, w.py + 1, iw, ih) - total * total;
        w.contrast = v > 0 ? std::sqrt(v) : 1.0;
        w.opencvStages = OpenCvStagesPassed(cascade, p.resampledSums[s], w);
        windows.push_back(w);
      }
  }
}

}  // namespace

int64_t AgreeingSplit(std::vector<std::pair<int64_t, bool>> samples, int64_t current) {
  if (samples.empty()) return current;
  int64_t currentErrors = 0, errors = 0;  // errors: split at the least value, every sample upper
  for (const auto& [value, upper] : samples) {
    currentErrors += (value >= current) != upper;
    errors += !upper;
  }
  std::sort(samples.begin(), samples.end());
  int64_t best = currentErrors, split = current;
  for (size_t i = 0; i <= samples.size();) {
    const int64_t at = i < samples.size() ? samples[i].first : samples.back().first + 1;
    if (errors < best) {
      best = errors;
      split = at;
    }
    if (i == samples.size()) break;
    // The samples of this value go below the next split.
    for (const int64_t value = samples[i].first; i < samples.size() && samples[i].first == value; ++i)
      errors += samples[i].second ? 1 : -1;
  }
  return split;
}

bool FitToScaledSearch(const OpenCvCascade& cascade, std::vector<TableStage>& stages, const std::vector<cv::Mat>& open,
                       const std::vector<cv::Mat>& closed, double share, ScaledSearchFitReport& report,
                       std::string& error) {
  const std::vector<int32_t> words =
      lutcascade::BuildLutTable(cascade.width, cascade.height, stages, kLutCountedScaleBlocks);
  std::unique_ptr<ScaledLutCascade, void (*)(ScaledLutCascade*)> c(
      lutcascade::zfLoadHidScaledHaarCascade(words.data(), words.size(), kScales, nullptr),
      [](ScaledLutCascade* loaded) { lutcascade::FreeCascade(&loaded, nullptr); });
  if (!c) {
    error = "the converted table does not load";
    return false;
  }
  // Feature corners depend only on the integral images' row length, the same for every picture;
  // they also set how far windows reach.
  const WorkImage rows{int32_t(sizeof(WorkImage)), kRow, kWorkHeight + 1, kWorkDepth32S, 1, 4 * kRow, nullptr};
  lutcascade::zfInitialSetImagesFix(c.get(), &rows, &rows, lutcascade::factorTable115, kScales, kFirstExponent);
  std::vector<Picture> pictures;
  pictures.reserve(open.size() + closed.size());  // windows keep pointers into their sums
  std::vector<Window> windows;
  for (const auto* set : {&open, &closed})
    for (const cv::Mat& image : *set) {
      if (image.cols != kWorkWidth || image.rows != kWorkHeight || image.type() != CV_8UC1) {
        error = "a fitting picture is not a 72 x 65 grey working image";
        return false;
      }
      AddWindows(cascade, c.get(), image, set == &closed, pictures, windows);
    }
  const RuntimeJudge runtime(c.get(), stages, pictures);
  const int32_t all = int32_t(stages.size());
  const auto Count = [&](int64_t& kept, int64_t& others, int64_t& falseOnes) {
    for (const Window& w : windows) {
      if (!runtime.Accepts(w)) continue;
      ++(w.closed ? falseOnes : w.opencvStages == all ? kept : others);
    }
  };
  Count(report.keptBefore, report.othersBefore, report.closedBefore);

  // Each stump's split, over the windows on open eyes that OpenCV lets reach its stage.
  for (size_t k = 0; k < stages.size(); ++k) {
    for (size_t j = 0; j < stages[k].features.size(); ++j) {
      TableFeature& f = stages[k].features[j];
      const int32_t upper = f.lut[lutcascade::kBins - 1];
      if (f.lutScale != kConvertedLutScale || upper == f.lut[0]) continue;  // no converted split
      std::vector<std::pair<int64_t, bool>> samples;
      for (const Window& w : windows) {
        if (w.closed || w.opencvStages < int32_t(k)) continue;
        const double leaf =
            OpenCvLeaf(cascade, cascade.stages[k].weak[j], pictures[w.picture].resampledSums[w.scale], w);
        samples.emplace_back(Product(runtime.Value(k, j, w), w.factor), std::llround(leaf * (1 << 20)) == upper);
      }
      const int64_t current = int64_t{f.lutOffset} + kFitBin24Origin;
      const int64_t split = AgreeingSplit(std::move(samples), current);
      if (split == current || split - kFitBin24Origin < INT32_MIN || split - kFitBin24Origin > INT32_MAX) continue;
      f.lutOffset = int32_t(split - kFitBin24Origin);
      ++report.splitsMoved;
    }
  }

  // Stage thresholds, first stage first, over the windows OpenCV accepts still alive.
  if (share > 0) {
    std::vector<const Window*> alive;
    for (const Window& w : windows)
      if (!w.closed && w.opencvStages == all) alive.push_back(&w);
    for (size_t k = 0; k < stages.size() && !alive.empty(); ++k) {
      std::vector<int32_t> sums;
      for (const Window* w : alive) sums.push_back(runtime.StageSum(k, *w));
      std::vector<int32_t> sorted = sums;
      std::sort(sorted.begin(), sorted.end());
      const auto dropped = std::min(size_t(std::floor((1.0 - share) * double(sorted.size()))), sorted.size() - 1);
      const int32_t threshold = sorted[dropped] - 1;
      if (threshold != stages[k].threshold) {
        stages[k].threshold = threshold;
        ++report.stagesMoved;
      }
      std::vector<const Window*> next;
      for (size_t i = 0; i < alive.size(); ++i)
        if (sums[i] > threshold) next.push_back(alive[i]);
      alive.swap(next);
    }
  }
  for (const Window& w : windows) {
    if (w.closed) continue;
    ++report.windows;
    report.positives += w.opencvStages == all;
  }
  Count(report.kept, report.others, report.closed);
  return true;
}

}  // namespace facecascade
