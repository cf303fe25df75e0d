/*
 * Picks the photo names whose text after the first comma equals the wanted set exactly, spaces
 * included; comments and empty lines are skipped.
 */
#include "photo_sets.h"

#include <fstream>

namespace eyetrain {

std::vector<std::string> PhotoSet(const std::string& csv, const std::string& set) {
  std::vector<std::string> photos;
  std::ifstream in(csv);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.find(',');
    if (comma != std::string::npos && line.substr(comma + 1) == set) photos.push_back(line.substr(0, comma));
  }
  return photos;
}

}  // namespace eyetrain
