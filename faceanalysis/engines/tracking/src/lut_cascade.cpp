#include "tracking/lut_cascade.h"

#include <algorithm>
#include <cstring>

#include "feature_geometry.h"
#include "mmem/zf_cv_alloc.h"

namespace {

constexpr int32_t kHeaderWords = 4;
constexpr int32_t kStageHeaderWords = 8;
constexpr int32_t kThresholdBias = 358;

int64_t Align8(int64_t bytes) {
  return (bytes + 7) & ~int64_t{7};
}

int32_t FeatureWords(int kind) {
  return (kind == 3 ? 3 : 2) + kLutBins + 2;
}

// One pass over a model table: checks it and reports each stage and feature.
struct TableWalk {
  const int32_t* table;
  size_t words;

  // Calls onStage(header) before each stage's features and onFeature(kind, words) for each
  // feature. False when the table is not a valid model.
  template <typename OnStage, typename OnFeature>
  bool Run(OnStage&& onStage, OnFeature&& onFeature) const {
    if (!table || words < kHeaderWords) return false;
    const int32_t stages = table[1], width = table[2], height = table[3];
    if (stages < 1 || width < 3 || width > 255 || width != height) return false;
    size_t at = kHeaderWords;
    for (int32_t s = 0; s < stages; ++s) {
      if (words - at < kStageHeaderWords) return false;
      const int32_t* header = table + at;
      int64_t kinds = 0;
      for (int k = 1; k <= kLutKinds; ++k) {
        if (header[k] < 0) return false;
        kinds += header[k];
      }
      if (header[0] < 1 || kinds != header[0]) return false;
      onStage(header);
      at += kStageHeaderWords;
      for (int kind = 1; kind <= kLutKinds; ++kind) {
        for (int32_t f = 0; f < header[kind]; ++f) {
          if (words - at < static_cast<size_t>(FeatureWords(kind))) return false;
          if (!ValidFeature(kind, table + at, width)) return false;
          onFeature(kind, table + at);
          at += FeatureWords(kind);
        }
      }
    }
    return at == words;
  }

  static bool InsideWindow(int32_t x, int32_t y, int32_t w, int32_t h, int32_t side) {
    return w >= 1 && h >= 1 && x + w <= side && y + h <= side;
  }

  static bool ValidFeature(int kind, const int32_t* feature, int32_t side) {
    const zf::FeatureParams p =
        zf::DecodeFeatureParams(static_cast<uint32_t>(feature[0]), static_cast<uint32_t>(feature[1]),
                                kind == 3 ? static_cast<uint32_t>(feature[2]) : 0u);
    if (!InsideWindow(p.x1, p.y1, p.w1, p.h1, side) || !InsideWindow(p.x2, p.y2, p.w2, p.h2, side)) return false;
    // Every corner of the upright feature at scale 1 must lie in the window as well.
    zf::CornerPoint corners[kLutMaxCorners];
    const int count = zf::FeatureCorners(kind, p, 1024, 1, side, corners);
    for (int k = 0; k < count; ++k)
      if (corners[k].x < 0 || corners[k].x > side || corners[k].y < 0 || corners[k].y > side) return false;
    return true;
  }
};

// Hands out consecutive pieces of the cascade block; null once the block would overrun.
class Carver {
 public:
  Carver(uint8_t* block, int64_t size) : block_(block), size_(size) {}
  template <typename T>
  T* Take(int64_t count) {
    const int64_t bytes = Align8(count * static_cast<int64_t>(sizeof(T)));
    if (used_ + bytes > size_) return nullptr;
    T* piece = reinterpret_cast<T*>(block_ + used_);
    used_ += bytes;
    return piece;
  }

 private:
  uint8_t* block_;
  int64_t size_;
  int64_t used_ = 0;
};

// The feature scale of a level in 1/1024, as the corner blocks are built: the largest scale
// 1.2^(levels - 1) divided down level by level; levels past scale 1 get no corners.
int32_t LevelFeatureScale(int32_t levels, int32_t level) {
  double scale = 1.0;
  for (int32_t k = 1; k < levels; ++k) scale *= 1.2;
  for (int32_t k = 0; k < level; ++k) scale /= 1.2;
  return scale > 0.99 ? static_cast<int32_t>(scale * 1024) : 0;
}

// Calls onCorner for every corner of stage s at the level and orientation, in slot order.
template <typename OnCorner>
void ForEachCorner(const LutHaarCascade& cascade, int32_t s, int32_t level, int orientation, OnCorner&& onCorner) {
  const int32_t S = LevelFeatureScale(cascade.levelCount, level);
  if (S == 0) return;
  const LutHaarStage& stage = cascade.stages[s];
  int32_t feature = 0;
  for (int kind = 1; kind <= kLutKinds; ++kind) {
    for (int32_t f = 0; f < stage.kindCount[kind - 1]; ++f, ++feature) {
      const LutFeatureParams& p = stage.params[feature];
      zf::CornerPoint corners[kLutMaxCorners];
      const zf::FeatureParams params = zf::DecodeFeatureParams(p.slot[0].word, p.slot[1].word, p.slot[2].word);
      const int count = zf::FeatureCorners(kind, params, S, orientation, cascade.windowWidth, corners);
      for (int k = 0; k < count; ++k) onCorner(corners[k]);
    }
  }
}

}  // namespace

extern "C" {

int64_t zfLutCascadeBytes(const int32_t* table, size_t tableWords, int32_t levels) {
  if (levels < 1 || levels > kLutMaxLevels) return -1;
  int64_t bytes = 0;
  int32_t stageCount = 0;
  const bool valid = TableWalk{table, tableWords}.Run(
      [&](const int32_t* header) {
        ++stageCount;
        const int64_t features = header[0], kind3 = header[3];
        bytes += Align8(features * kLutBins * 4) + Align8(features * int64_t{sizeof(LutBinPair)}) +
                 3 * Align8(levels * int64_t{sizeof(int32_t*)}) + 3 * levels * Align8((kind3 + 2 * features) * 16) +
                 Align8(features * int64_t{sizeof(LutFeatureParams)});
      },
      [](int, const int32_t*) {});
  if (!valid) return -1;
  return bytes + Align8(sizeof(LutHaarCascade)) + Align8(levels * int64_t{sizeof(int64_t)}) +
         Align8(stageCount * int64_t{sizeof(LutHaarStage)});
}

LutHaarCascade* fpzf_LoadLUTHidCascade(MHandle pool, const int32_t* table, size_t tableWords, int32_t levels) {
  const int64_t bytes = zfLutCascadeBytes(table, tableWords, levels);
  if (bytes < 0 || bytes > (int64_t{1} << 30)) return nullptr;
  auto* block = static_cast<uint8_t*>(zf_cvAlloc(pool, static_cast<size_t>(bytes)));
  if (!block) return nullptr;
  std::memset(block, 0, static_cast<size_t>(bytes));
  Carver carve(block, bytes);

  auto* cascade = carve.Take<LutHaarCascade>(1);
  cascade->stageCount = table[1];
  cascade->levelCount = levels;
  cascade->windowWidth = table[2];
  cascade->windowHeight = table[3];
  cascade->windowArea = carve.Take<int64_t>(levels);
  double s = 1.0;
  for (int32_t k = 0; k < levels; ++k, s *= 1.2) {
    const int64_t r = static_cast<int64_t>((cascade->windowWidth - 2) * s + 0.5);
    cascade->windowArea[levels - 1 - k] = r * r;
  }
  cascade->stages = carve.Take<LutHaarStage>(cascade->stageCount);

  LutHaarStage* stage = cascade->stages - 1;
  int32_t feature = 0;
  TableWalk{table, tableWords}.Run(
      [&](const int32_t* header) {
        ++stage;
        feature = 0;
        stage->featureCount = header[0];
        for (int k = 0; k < kLutKinds; ++k) stage->kindCount[k] = header[1 + k];
        stage->threshold = header[7] - kThresholdBias;
        const int32_t cornersPerBlock = 4 * (header[3] + 2 * header[0]);
        stage->luts = carve.Take<int32_t>(int64_t{header[0]} * kLutBins);
        stage->bins = carve.Take<LutBinPair>(header[0]);
        for (auto& perLevel : stage->corners) perLevel = carve.Take<int32_t*>(levels);
        for (auto& perLevel : stage->corners)
          for (int32_t level = 0; level < levels; ++level) perLevel[level] = carve.Take<int32_t>(cornersPerBlock);
        stage->params = carve.Take<LutFeatureParams>(header[0]);
      },
      [&](int kind, const int32_t* words) {
        const int paramWords = kind == 3 ? 3 : 2;
        for (int k = 0; k < paramWords; ++k) stage->params[feature].slot[k].word = static_cast<uint32_t>(words[k]);
        std::memcpy(stage->luts + int64_t{feature} * kLutBins, words + paramWords, kLutBins * sizeof(int32_t));
        stage->bins[feature] = {8192 - words[paramWords + kLutBins], words[paramWords + kLutBins + 1]};
        ++feature;
      });
  return cascade;
}

void fpzf_zfInitialCascade(LutHaarCascade* cascade, const CvMat* sum, const CvMat* sqsum) {
  if (!cascade || !sum || !sqsum) return;
  cascade->sum = *sum;
  cascade->sqsum = *sqsum;
  const int32_t rowElements = zf::MatRowElements(*sum);
  for (int32_t level = 0; level < cascade->levelCount; ++level)
    for (int orientation = 1; orientation <= 3; ++orientation)
      for (int32_t s = 0; s < cascade->stageCount; ++s) {
        int32_t* slot = cascade->stages[s].corners[orientation - 1][level];
        ForEachCorner(*cascade, s, level, orientation,
                      [&](const zf::CornerPoint& c) { *slot++ = c.y * rowElements + c.x; });
      }
}

void zfSetImagesForHaarClassifierCascade(LutHaarCascade* cascade, double scale) {
  if (!cascade || !(scale > 0)) return;
  const auto r = static_cast<int32_t>(scale + 0.5);
  const int32_t x1 = r + static_cast<int32_t>((cascade->windowWidth - 2) * scale + 0.5);
  const int32_t y1 = r + static_cast<int32_t>((cascade->windowHeight - 2) * scale + 0.5);
  const int32_t squareRow = zf::MatRowElements(cascade->sqsum), sumRow = zf::MatRowElements(cascade->sum);
  const int32_t corners[4][2] = {{r, r}, {x1, r}, {r, y1}, {x1, y1}};
  for (int k = 0; k < 4; ++k) {
    cascade->normCorners[k] = corners[k][1] * squareRow + corners[k][0];
    cascade->normCorners[4 + k] = corners[k][1] * sumRow + corners[k][0];
  }
}

}  // extern "C"

namespace zf {

CascadeReach FeatureReach(const LutHaarCascade& cascade, int32_t level, int32_t orientation) {
  CascadeReach reach{0, 0};
  for (int32_t s = 0; s < cascade.stageCount; ++s)
    ForEachCorner(cascade, s, level, orientation, [&](const CornerPoint& c) {
      reach.x = std::max(reach.x, c.x);
      reach.y = std::max(reach.y, c.y);
    });
  return reach;
}

}  // namespace zf
