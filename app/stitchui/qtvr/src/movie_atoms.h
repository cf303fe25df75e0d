// The 'moov' atom of the panorama movie, for samples laid out one after another in 'mdat'.
#pragma once

#include <cstdint>
#include <vector>

namespace qtvr {

struct MovieLayout {
  int32_t tileWidth = 0, tileHeight = 0;
  std::vector<uint32_t> tileSizes;  // 24 Photo-JPEG samples, first in 'mdat'
  std::vector<uint8_t> panoSample;  // then the panorama sample
  std::vector<uint8_t> nodeSample;  // then the node information
  std::vector<uint8_t> vrWorld;     // the QTVR sample description's data
  uint32_t creationTime = 0;        // seconds since 1904
};

// The file type atom that starts the movie.
std::vector<uint8_t> FileTypeAtom();
// 'moov' with chunk offsets for samples that start at `mdatDataOffset` in the file.
std::vector<uint8_t> MovieAtom(const MovieLayout& layout, uint32_t mdatDataOffset);

}  // namespace qtvr
