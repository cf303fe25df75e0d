// One photo of the project as the photo step chose it: its path, a word the photo step keeps
// beside it, and its information block. Each record belongs to the list that holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _tagImageInfo {
  std::string path;
  int32_t word = 0;
  std::vector<uint8_t> info;
};
