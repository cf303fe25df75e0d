#include "app/stitchui/qtvr/vr_records.h"

#include <cmath>
#include <string>

namespace qtvr {

namespace {

constexpr double kPi = 3.14159;  // the builder's own value of pi
constexpr uint16_t kMajorVersion = 2, kMinorVersion = 0;

// Imaging modes and the fields an 'impn' entry sets.
constexpr uint32_t kImagingStatic = 1, kImagingMotion = 2;
constexpr uint32_t kValidCorrection = 1, kValidQuality = 2, kValidDirectDraw = 4;
constexpr uint32_t kFullCorrection = 2;
constexpr uint32_t kVrHighQuality = 0x300, kNormalQuality = 0x200;

// Location flag: the node's data lies in this file.
constexpr uint32_t kNodeInSameFile = 1;

QTAtom Leaf(std::string_view type, uint32_t id, std::vector<uint8_t> data) {
  QTAtom atom;
  atom.type = FourCC(type);
  atom.id = id;
  atom.data = std::move(data);
  return atom;
}

std::vector<uint8_t> ImagingEntry(uint32_t mode, uint32_t quality) {
  ByteWriter w;
  w.U16(kMajorVersion);
  w.U16(kMinorVersion);
  w.U32(mode);
  w.U32(kValidCorrection | kValidQuality | kValidDirectDraw);
  w.U32(kFullCorrection);
  w.U32(quality);
  w.U32(1);        // direct draw
  w.Zeros(6 * 4);  // imaging properties
  w.Zeros(2 * 4);  // reserved
  return w.Take();
}

// A hot spot that takes the viewer to an address (none is stored: the user has none to give).
QTAtom HotSpot(uint8_t id) {
  constexpr uint32_t kNameAtom = 1;
  ByteWriter info;
  info.U16(kMajorVersion);
  info.U16(kMinorVersion);
  info.Type("url ");
  info.U32(kNameAtom);
  info.U32(0);        // no comment
  info.Zeros(3 * 4);  // the player's cursors
  info.Zeros(3 * 4);  // best pan, tilt and field of view: the player's
  info.Zeros(2 * 4);  // best view centre
  info.Zeros(4 * 2);  // rectangle
  info.U32(0);        // flags
  info.Zeros(2 * 4);

  const std::string name = "Hot Spot Index " + std::to_string(id);
  ByteWriter text;
  text.U16(0);  // usage
  text.U16(uint16_t(name.size()));
  text.Bytes(name.data(), name.size());

  QTAtom spot;
  spot.type = FourCC("hots");
  spot.id = id;
  spot.children = {Leaf("hsin", 1, info.Take()), Leaf("vrsg", kNameAtom, text.Take()), Leaf("url ", 1, {0})};
  return spot;
}

}  // namespace

PanoGeometry PanoramaGeometry(int32_t tileWidth, int32_t tileHeight) {
  PanoGeometry g;
  if (tileWidth < 1 || tileHeight < 1) return g;
  const double a = std::atan(tileWidth * kPi / (double(kTileCount) * tileHeight)) * 180.0 / kPi;
  g.minTilt = float(-a);
  g.maxTilt = float(a);
  g.maxFieldOfView = float(2 * a);
  g.defaultFieldOfView = float(0.8 * 2 * a);
  return g;
}

std::vector<uint8_t> PanoSample(const PanoGeometry& geometry, int32_t imageWidth, int32_t imageHeight,
                                int32_t hotSpotWidth, int32_t hotSpotHeight) {
  const bool hotSpots = hotSpotWidth > 0 && hotSpotHeight > 0;
  ByteWriter w;
  w.U16(kMajorVersion);
  w.U16(kMinorVersion);
  w.U32(1);                 // image track: the first 'imgt' reference
  w.U32(hotSpots ? 1 : 0);  // hot-spot track: the first 'hott' reference
  w.F32(geometry.minPan);
  w.F32(geometry.maxPan);
  w.F32(geometry.minTilt);
  w.F32(geometry.maxTilt);
  w.F32(0.0f);  // minimum field of view: the player's own
  w.F32(geometry.maxFieldOfView);
  w.F32(0.0f);  // default pan
  w.F32(0.0f);  // default tilt
  w.F32(geometry.defaultFieldOfView);
  w.U32(uint32_t(imageWidth));
  w.U32(uint32_t(imageHeight));
  w.U16(1);  // frames across
  w.U16(uint16_t(kTileCount));
  w.U32(hotSpots ? uint32_t(hotSpotWidth) : 0);
  w.U32(hotSpots ? uint32_t(hotSpotHeight) : 0);
  w.U16(hotSpots ? 1 : 0);
  w.U16(hotSpots ? uint16_t(kTileCount) : 0);
  w.U32(0);  // flags
  w.U32(0);  // panorama type: the turned cylinder of version 2.0
  w.U32(0);  // reserved
  return SerializeAtomContainer({Leaf("pdat", 1, w.Take())});
}

std::vector<uint8_t> VRWorld() {
  ByteWriter header;
  header.U16(kMajorVersion);
  header.U16(kMinorVersion);
  header.U32(0);  // no name atom
  header.U32(kNodeId);
  header.U32(0);  // flags
  header.Zeros(2 * 4);

  QTAtom imaging;
  imaging.type = FourCC("imgp");
  imaging.children = {Leaf("impn", 1, ImagingEntry(kImagingStatic, kVrHighQuality)),
                      Leaf("impn", 2, ImagingEntry(kImagingMotion, kNormalQuality))};

  ByteWriter location;
  location.U16(kMajorVersion);
  location.U16(kMinorVersion);
  location.Type("pano");
  location.U32(kNodeInSameFile);
  location.U32(0);  // location data
  location.Zeros(2 * 4);
  QTAtom node;
  node.type = FourCC("vrni");
  node.id = kNodeId;
  node.children = {Leaf("nloc", 1, location.Take())};
  QTAtom nodes;
  nodes.type = FourCC("vrnp");
  nodes.children = {node};

  return SerializeAtomContainer({Leaf("vrsc", 1, header.Take()), imaging, nodes});
}

std::vector<uint8_t> NodeInformation(const std::vector<uint8_t>& hotSpotIds) {
  ByteWriter header;
  header.U16(kMajorVersion);
  header.U16(kMinorVersion);
  header.Type("pano");
  header.U32(kNodeId);
  header.U32(0);  // no name atom
  header.U32(0);  // no comment atom
  header.Zeros(2 * 4);
  QTAtom spots;
  spots.type = FourCC("hspa");
  for (uint8_t id : hotSpotIds) spots.children.push_back(HotSpot(id));
  return SerializeAtomContainer({Leaf("ndhd", 1, header.Take()), spots});
}

}  // namespace qtvr
