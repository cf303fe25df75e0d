// The split of the packaged face-free photos between the eye table's trainer and its
// measurements (photo_sets.csv beside the trainer).
#pragma once

#include <string>
#include <vector>

namespace eyetrain {

// The photos of the set ("train" or "heldout") in file order; empty when the file is unreadable.
std::vector<std::string> PhotoSet(const std::string& csv, const std::string& set);

}  // namespace eyetrain
