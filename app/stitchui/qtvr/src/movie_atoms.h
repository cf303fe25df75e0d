// The 'moov' atom of the panorama movie, for samples laid out one after another in 'mdat':
// the image strips, the hot-spot strips, the panorama sample, then (version 2) the node
// information.
#pragma once

#include <cstdint>
#include <vector>

namespace qtvr {

struct MovieLayout {
  int32_t version = 2;  // 1: panorama and scene tracks; 2: QTVR, panorama and image tracks
  int32_t tileWidth = 0, tileHeight = 0;
  std::vector<uint32_t> tileSizes;  // 24 Photo-JPEG samples
  int32_t hotSpotTileWidth = 0, hotSpotTileHeight = 0;
  std::vector<uint32_t> hotSpotTileSizes;  // 24 Graphics samples, or none
  std::vector<uint8_t> panoSample;
  std::vector<uint8_t> nodeSample;       // version 2
  std::vector<uint8_t> vrWorld;          // version 2: the QTVR sample description's data
  std::vector<uint8_t> panoDescription;  // version 1: the panorama sample description's data
  uint32_t creationTime = 0;             // seconds since 1904
};

// Track IDs by version: the image track is the scene track of version 1.
struct TrackIds {
  uint32_t vr = 0, pano = 0, image = 0, hotSpots = 0;
};
TrackIds TrackIdsOf(int32_t version, bool hotSpots);

// The file type atom that starts the movie.
std::vector<uint8_t> FileTypeAtom();
// 'moov' with chunk offsets for samples that start at `mdatDataOffset` in the file.
std::vector<uint8_t> MovieAtom(const MovieLayout& layout, uint32_t mdatDataOffset);

}  // namespace qtvr
