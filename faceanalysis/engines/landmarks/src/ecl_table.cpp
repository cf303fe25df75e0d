/*
 * Flattens a cascade into 32-bit words: a four-word header of 0, stage count, window width and
 * height, then the stages.
 */
#include "landmarks/ecl_table.h"

namespace eclcascade {

std::vector<int32_t> BuildEclTable(int32_t windowWidth, int32_t windowHeight,
                                   const std::vector<lutcascade::TableStage>& stages) {
  std::vector<int32_t> words = {0, static_cast<int32_t>(stages.size()), windowWidth, windowHeight};
  lutcascade::AppendStageWords(stages, words);
  return words;
}

}  // namespace eclcascade
