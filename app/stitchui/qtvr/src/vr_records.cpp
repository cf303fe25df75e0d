#include "app/stitchui/qtvr/vr_records.h"

#include <cmath>

namespace qtvr {

namespace {

constexpr double kPi = 3.14159;  // the builder's own value of pi
constexpr uint16_t kMajorVersion = 2, kMinorVersion = 0;

// Imaging modes and the fields an 'impn' entry sets.
constexpr uint32_t kImagingStatic = 1, kImagingMotion = 2;
constexpr uint32_t kValidCorrection = 1, kValidQuality = 2, kValidDirectDraw = 4;
constexpr uint32_t kFullCorrection = 2;
constexpr uint32_t kHighQuality = 0x300, kNormalQuality = 0x200;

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

std::vector<uint8_t> PanoSample(const PanoGeometry& geometry, int32_t imageWidth, int32_t imageHeight) {
  ByteWriter w;
  w.U16(kMajorVersion);
  w.U16(kMinorVersion);
  w.U32(1);  // image track: the first 'imgt' reference
  w.U32(0);  // no hot-spot track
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
  w.U32(0);  // hot-spot image size and frames: none
  w.U32(0);
  w.U16(0);
  w.U16(0);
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
  imaging.children = {Leaf("impn", 1, ImagingEntry(kImagingStatic, kHighQuality)),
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

std::vector<uint8_t> NodeInformation() {
  ByteWriter header;
  header.U16(kMajorVersion);
  header.U16(kMinorVersion);
  header.Type("pano");
  header.U32(kNodeId);
  header.U32(0);  // no name atom
  header.U32(0);  // no comment atom
  header.Zeros(2 * 4);
  return SerializeAtomContainer({Leaf("ndhd", 1, header.Take()), Leaf("hspa", 1, {})});
}

}  // namespace qtvr
