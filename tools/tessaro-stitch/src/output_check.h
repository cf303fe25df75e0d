// Checks made before a stitch starts, so that a run never ends by failing to write or by
// overwriting one of its own photos.
#pragma once

#include <string>
#include <vector>

enum class OutputProblem { kNone, kIsAPhoto, kCannotWrite };

// kIsAPhoto when the output names one of the photos (the same file by device and inode, or
// the same resolved path); kCannotWrite when its folder is missing, not a folder or not
// writable, or the output is a folder. `why` says it in words.
OutputProblem CheckOutput(const std::string& output, const std::vector<std::string>& photos,
                          std::string& why);
