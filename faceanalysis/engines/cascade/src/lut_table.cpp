/*
 * Flattens stages and features into the word layout the cascade loader reads, grouping each
 * stage's features by type and filling the header last, once the totals are known.
 */
#include "cascade/lut_table.h"

namespace lutcascade {

std::vector<int32_t> BuildLutTable(int32_t windowWidth, int32_t windowHeight, const std::vector<TableStage>& stages,
                                   int32_t countedScaleBlocks) {
  std::vector<int32_t> words(6, 0);
  int64_t features = 0, blockBytes = 0;
  for (const TableStage& stage : stages) {
    int32_t counts[kTypes] = {};
    // Type must be 1 to 6, as it indexes counts directly.
    for (const auto& f : stage.features) ++counts[f.type - 1];
    words.push_back(static_cast<int32_t>(stage.features.size()));
    words.insert(words.end(), counts, counts + kTypes);
    words.push_back(stage.threshold);
    for (int32_t type = 1; type <= kTypes; ++type) {
      // One pass per type leaves features of equal type in their given order.
      for (const auto& f : stage.features) {
        if (f.type != type) continue;
        for (int r = 0; r < (type == 3 ? 3 : 2); ++r) {
          const auto& b = f.rects[r];
          words.push_back(static_cast<int32_t>(b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24));
        }
        words.insert(words.end(), f.lut.begin(), f.lut.end());
        words.push_back(f.lutOffset);
        words.push_back(f.lutScale);
        ++features;
        // Four 32-bit corners per rectangle: two rectangles take 32 bytes, three take 48, matching
        // the loader's check.
        blockBytes += type == 3 ? 48 : 32;
      }
    }
  }
  words[1] = static_cast<int32_t>(stages.size());
  words[2] = countedScaleBlocks;
  words[3] = static_cast<int32_t>(blockBytes);
  words[4] = windowWidth;
  words[5] = windowHeight;
  words[0] = static_cast<int32_t>(420 + 36 * int64_t(stages.size()) + 268 * features + countedScaleBlocks * blockBytes);
  return words;
}

}  // namespace lutcascade
