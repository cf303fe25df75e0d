// One photo as the photo step lists it: its path (UTF-8, at most 1024 bytes), the file's
// modification time (local-time seconds), its camera values, and a word the arrangement steps
// keep beside it (the tile board's cell; the photo grid's scratch index). Each record belongs
// to the list that holds it; copies are deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/workflow/exif_param.h"

struct _tagImageInfo {
  std::string path;
  int32_t time = 0;
  _tagExifParam exif{};
  int32_t word = 0;
};
