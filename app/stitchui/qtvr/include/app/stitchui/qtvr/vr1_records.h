// The records of a QuickTime VR 1.0 panorama movie. Such a movie has no QTVR track: the
// panorama track (media 'STpn') names its scene and hot-spot tracks by track ID in its sample
// description, and its one sample is a chain of plain (size, type) movie atoms, not a QT atom
// container. Every field is big-endian; angles are 16.16 fixed point in degrees.
//
// Panorama description (the sample description entry 'pano', 152 bytes with its 16-byte head):
//   0  u16 major version 0, u16 minor version 0
//   4  u32 scene track ID, u32 low-resolution scene track ID 0, 6 x u32 reserved
//  36  u32 hot-spot track ID (0: none), u32 low-resolution hot-spot track ID 0, 8 x u32 reserved
//  76  fixed pan start, pan end, tilt top, tilt bottom, minimum zoom (0: the player's), maximum zoom
// 100  u32 scene width, scene height, frame count; u16 reserved, frames across, frames down, depth
// 120  u32 hot-spot width, hot-spot height; u16 reserved, frames across, frames down, depth 8
//      (sizes and frame counts 0 without a hot-spot track)
// Panorama sample: 'pHdr' (64 bytes): u32 node ID; fixed default pan, tilt and zoom; fixed
// minimum and maximum pan, tilt and zoom (0: the whole range); 2 x u32 reserved; u32 name and
// comment string offsets (0: none). No hot-spot table: the hot-spot track alone tells the
// spots apart, by the index each pixel holds.
#pragma once

#include <cstdint>
#include <vector>

#include "app/stitchui/qtvr/vr_records.h"

namespace qtvr {

struct PanoTracksV1 {
  uint32_t sceneTrackId = 0, hotSpotTrackId = 0;
  int32_t imageWidth = 0, imageHeight = 0;      // the whole scene, one column of 24 strips
  int32_t hotSpotWidth = 0, hotSpotHeight = 0;  // 0 without hot spots
};

inline constexpr uint32_t kPanoDescriptionV1Size = 152;
inline constexpr uint32_t kPanoHeaderV1Size = 64;
inline constexpr uint16_t kSceneDepth = 24, kHotSpotDepth = 8;

// The description's bytes after its 16-byte head.
std::vector<uint8_t> PanoDescriptionV1(const PanoGeometry& geometry, const PanoTracksV1& tracks);
// The panorama sample of node 1.
std::vector<uint8_t> PanoSampleV1(const PanoGeometry& geometry);

}  // namespace qtvr
