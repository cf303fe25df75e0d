/*
 * Serialises the two version 1 panorama records: the sample description's data, with tracks,
 * angles and strip layout, and the single sample, with the opening view. Both are plain runs of
 * fields whose order and widths are the format.
 */
#include "app/stitchui/qtvr/vr1_records.h"

#include "app/stitchui/qtvr/atom_writer.h"

namespace qtvr {

std::vector<uint8_t> PanoDescriptionV1(const PanoGeometry& geometry, const PanoTracksV1& tracks) {
  // Track ID 0 means no hot spots, and all their fields below are then 0 too.
  const bool hotSpots = tracks.hotSpotTrackId != 0;
  ByteWriter w;
  w.U16(0);
  w.U16(0);
  w.U32(tracks.sceneTrackId);
  w.U32(0);
  w.Zeros(6 * 4);
  w.U32(tracks.hotSpotTrackId);
  w.U32(0);
  w.Zeros(8 * 4);
  w.Fixed(geometry.minPan);
  w.Fixed(geometry.maxPan);
  // Here the upper tilt comes first, unlike in the version 2 record that PanoSample writes.
  w.Fixed(geometry.maxTilt);
  w.Fixed(geometry.minTilt);
  w.Fixed(0.0);
  w.Fixed(geometry.maxFieldOfView);
  w.U32(uint32_t(tracks.imageWidth));
  w.U32(uint32_t(tracks.imageHeight));
  w.U32(uint32_t(kTileCount));
  w.U16(0);
  w.U16(1);
  w.U16(uint16_t(kTileCount));
  w.U16(kSceneDepth);
  w.U32(hotSpots ? uint32_t(tracks.hotSpotWidth) : 0);
  w.U32(hotSpots ? uint32_t(tracks.hotSpotHeight) : 0);
  w.U16(0);
  w.U16(hotSpots ? 1 : 0);
  w.U16(hotSpots ? uint16_t(kTileCount) : 0);
  w.U16(hotSpots ? kHotSpotDepth : 0);
  return w.Take();
}

std::vector<uint8_t> PanoSampleV1(const PanoGeometry& geometry) {
  ByteWriter w;
  const size_t at = w.Begin("pHdr");
  w.U32(kNodeId);
  w.Fixed(0.0);  // default pan
  w.Fixed(0.0);  // default tilt
  w.Fixed(geometry.defaultFieldOfView);
  w.Zeros(6 * 4);  // limits: the whole range
  w.Zeros(2 * 4);
  w.U32(0);  // no name
  w.U32(0);  // no comment
  w.End(at);
  return w.Take();
}

}  // namespace qtvr
