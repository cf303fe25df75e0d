// The QuickTime VR records of a single-node panorama movie (format version 2.0), as QT atoms.
//
// The panorama picture is stored turned by 90 degrees and cut into one column of 24 strips
// (tiles) from top to bottom; each strip is one frame of the image track.
#pragma once

#include <cstdint>
#include <vector>

#include "app/stitchui/qtvr/atom_writer.h"

namespace qtvr {

inline constexpr int32_t kTileCount = 24;
inline constexpr uint32_t kNodeId = 1;

// Angles in degrees. With tiles of w x h pixels the cylinder's circumference is 24 x h and its
// height w, so its half height seen from the axis is a = atan(w x pi / (24 x h)).
struct PanoGeometry {
  float minPan = 0.0f, maxPan = 360.0f;
  float minTilt = 0.0f, maxTilt = 0.0f;
  float maxFieldOfView = 0.0f;
  float defaultFieldOfView = 0.0f;
};
PanoGeometry PanoramaGeometry(int32_t tileWidth, int32_t tileHeight);

// The panorama sample: the 'pdat' atom (0x54 bytes) for an image of `imageWidth` x
// `imageHeight` in one column of 24 tiles, its frames in the first 'imgt' track reference;
// with a hot-spot picture (width and height not 0), its 24 frames in the first 'hott' one.
std::vector<uint8_t> PanoSample(const PanoGeometry& geometry, int32_t imageWidth, int32_t imageHeight,
                                int32_t hotSpotWidth = 0, int32_t hotSpotHeight = 0);
inline constexpr uint32_t kPdatSize = 0x54;

// The VR world (the QTVR track's sample description data): world header 'vrsc', imaging
// parent 'imgp' with the static and motion 'impn' entries, node parent 'vrnp' with node 1
// ('vrni' holding its 'nloc' of type 'pano').
std::vector<uint8_t> VRWorld();

// The node information (the QTVR track's sample): node header 'ndhd' of node 1 and the
// hot-spot parent 'hspa' with one 'hots' for each spot (its ID the index its pixels hold in
// the hot-spot picture). Each spot holds its information 'hsin' (type 'url ', name atom 1),
// its name 'vrsg' 1 (the counted string "Hot Spot Index <n>") and its 'url ' atom (an empty
// zero-terminated address).
std::vector<uint8_t> NodeInformation(const std::vector<uint8_t>& hotSpotIds = {});
inline constexpr uint32_t kHotSpotInfoSize = 68;

}  // namespace qtvr
