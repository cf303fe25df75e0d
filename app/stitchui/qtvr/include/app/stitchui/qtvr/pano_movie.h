// Builds a single-node QuickTime VR panorama movie (format version 2.0 or 1.0) from a panorama
// picture that is already turned by 90 degrees (its height runs around the cylinder).
//
// Version 2.0 holds the QTVR track (its sample description the VR world, its sample the node
// information with the hot spots), the panorama track (one 'pdat' sample) and the disabled
// image track of 24 Photo-JPEG strips cut from the top down, each of width x (height / 24)
// pixels (rows below 24 strips are not used). Version 1.0 holds the panorama track ('STpn',
// vr1_records.h) and the same image track as its scene track. With a hot-spot picture both
// add a disabled hot-spot track of 24 strips of it in the lossless Graphics format
// (graphics_codec.h). Every atom is big-endian and the file is self-contained.
//
// Files: the strips are compressed into a temporary tile file and the movie is written to a
// temporary file, both made exclusively with unique names in the destination's folder and
// removed on every path; the finished movie is renamed to the destination, so a failure or a
// cancel never leaves a partial movie or touches another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qtvr {

// Result codes as the platform's movie calls give them.
enum MovieError : int32_t {
  kNoErr = 0,
  kIoErr = -36,
  kParamErr = -50,
  kUserCanceledErr = -128,
  kCodecErr = -8960,
};

// Top-down B,G,R rows `stride` bytes apart.
struct PanoramaImage {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  ptrdiff_t stride = 0;
};

// One byte a pixel, each the number of the hot spot the pixel belongs to (0: none), rows
// `stride` bytes apart; its strips are cut as the panorama's are, so it should have the
// panorama's proportions.
struct HotSpotImage {
  const uint8_t* indexes = nullptr;
  int32_t width = 0, height = 0;
  ptrdiff_t stride = 0;
};

// Told (i x 100 + 100) / 24 percent before strip i is made, for the panorama's strips and
// then again for the hot-spot strips; false cancels.
using TileProgress = std::function<bool(int32_t percent)>;

struct MovieOptions {
  int32_t jpegQuality = 90;
  int32_t version = 2;                     // 1 or 2
  const HotSpotImage* hotSpots = nullptr;  // null: no hot-spot track
};

// The hot spots of a version 2.0 movie: every number from 1 to 254 that some pixel holds.
inline constexpr uint8_t kLastHotSpot = 254;

// Time values of the movie: the tile media runs 24 x 300 at 600 and is scaled into the
// 7200 that the panorama and QTVR samples last at 3600 (the movie's time scale too).
inline constexpr uint32_t kTileTimeScale = 600, kTileDuration = 300;
inline constexpr uint32_t kVRTimeScale = 3600, kVRDuration = 7200;

// kParamErr for no pixels, a width above 65535, fewer than 24 rows or strips above 65535
// rows (the panorama's or the hot-spot picture's), or a version other than 1 and 2; kUserCanceledErr when the progress
// cancelled; kCodecErr when a strip cannot be compressed; kIoErr when a file cannot be made, written or renamed (errno
// tells why).
int32_t WritePanoramaMovie(const PanoramaImage& image, const std::string& destination, const MovieOptions& options,
                           const TileProgress& progress);

}  // namespace qtvr
