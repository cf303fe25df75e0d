// Writing a cascade table of the runtime (lut_cascade.h) from stages and features, as the
// converter and the trainer make them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cascade/lut_cascade.h"

namespace lutcascade {

struct TableFeature {
  int32_t type = 1;                               // 1..6
  std::array<std::array<uint8_t, 4>, 3> rects{};  // R0, R1 (and the third of type 3): x, y, w, h
  std::array<int32_t, kBins> lut{};
  int32_t lutOffset = 0;
  int32_t lutScale = 0;
};

struct TableStage {
  int32_t threshold = 0;
  std::vector<TableFeature> features;  // any order: written type by type, stable within a type
};

// The stage words both table formats share, after their own headers: per stage its feature
// count, the count of each type and its threshold, then its features type by type (rectangles
// packed x | y << 8 | w << 16 | h << 24, the bin scores, lutOffset, lutScale).
void AppendStageWords(const std::vector<TableStage>& stages, std::vector<int32_t>& words);

// The table words; header word 2 is the per-scale block count word 0 counts.
std::vector<int32_t> BuildLutTable(int32_t windowWidth, int32_t windowHeight, const std::vector<TableStage>& stages,
                                   int32_t countedScaleBlocks);

// Writes the table to path through a temporary file renamed over it: as little-endian bytes, or,
// with a cppName, as C++ source defining `const int32_t cppName[]` and `const size_t
// cppNameWords` in namespace lutcascade. generatedBy names the tool and its input in the
// source's first line. False with a message when the file cannot be written.
bool WriteLutTableFile(const std::string& path, const std::vector<int32_t>& words, const std::string& cppName,
                       const std::string& generatedBy, std::string& error);

}  // namespace lutcascade
