#include "landmarks/ecl_table.h"

namespace eclcascade {

std::vector<int32_t> BuildEclTable(int32_t windowWidth, int32_t windowHeight,
                                   const std::vector<lutcascade::TableStage>& stages) {
  std::vector<int32_t> words = {0, static_cast<int32_t>(stages.size()), windowWidth, windowHeight};
  for (const lutcascade::TableStage& stage : stages) {
    int32_t counts[lutcascade::kTypes] = {};
    for (const auto& f : stage.features) ++counts[f.type - 1];
    words.push_back(static_cast<int32_t>(stage.features.size()));
    words.insert(words.end(), counts, counts + lutcascade::kTypes);
    words.push_back(stage.threshold);
    for (int32_t type = 1; type <= lutcascade::kTypes; ++type) {
      for (const auto& f : stage.features) {
        if (f.type != type) continue;
        for (int r = 0; r < (type == 3 ? 3 : 2); ++r) {
          const auto& b = f.rects[r];
          words.push_back(static_cast<int32_t>(b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24));
        }
        words.insert(words.end(), f.lut.begin(), f.lut.end());
        words.push_back(f.lutOffset);
        words.push_back(f.lutScale);
      }
    }
  }
  return words;
}

}  // namespace eclcascade
