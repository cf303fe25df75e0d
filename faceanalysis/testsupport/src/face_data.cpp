/*
 * Loads photos and NumPy arrays for tests and builds pictures out of them. A named photo goes
 * through the file check, then the decoder, then the expansion of grey to three bytes per pixel.
 * The picture helpers all assume that result: B, G, R rows packed at width x 3 bytes without
 * padding. They work on pixel positions directly, so callers keep rectangles and indexes within
 * the picture or array, except in Paste, which clips.
 */
#include "facetest/face_data.h"

#include "facepicture/full_range_yuyv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace facetest {

std::string FaceDataDir() {
  return QUILLORA_FACE_DATA_DIR;
}

std::string FaceDataFile(const std::string& name) {
  const std::string path = FaceDataDir() + "/" + name;
  struct stat info {};
  // A folder of that name counts as missing too.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // This marks the test as failed but does not stop it, so callers must check for the empty
    // path.
    ADD_FAILURE() << "face data " << path << " is missing: run tools/fetch-face-data " << FaceDataDir();
    return {};
  }
  return path;
}

bool LoadFacePhoto(const std::string& name, qim::codecs::DecodedImage& out) {
  const std::string path = FaceDataFile(name);
  if (path.empty()) return false;
  if (!LoadPhotoFile(path, out)) {
    ADD_FAILURE() << "cannot decode " << path;
    return false;
  }
  return true;
}

bool LoadPhotoFile(const std::string& path, qim::codecs::DecodedImage& out) {
  if (qim::codecs::DecodeImageFile(path, out) != 0) return false;
  // Eight bits mean one grey byte per pixel, which is repeated for B, G and R in a new buffer
  // three times as large.
  if (out.bitsPerPixel == 8) {
    qim::codecs::PixelBytes bgr(out.pixels.size() * 3);
    for (size_t i = 0; i < out.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = out.pixels[i];
    out.pixels = std::move(bgr);
    out.bitsPerPixel = 24;
  }
  return true;
}

bool ReadNpy(const std::string& path, NpyArray& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  char magic[8];
  if (!in.read(magic, 8) || std::memcmp(magic, "\x93NUMPY", 6) != 0) {
    error = path + " is not a NumPy array";
    return false;
  }
  uint32_t headerLength = 0;
  // Byte 6 is the major format version: version 1 stores the header length in 2 little-endian
  // bytes, later ones in 4.
  if (magic[6] == 1) {
    uint8_t bytes[2];
    in.read(reinterpret_cast<char*>(bytes), 2);
    headerLength = bytes[0] | bytes[1] << 8;
  } else {
    uint8_t bytes[4];
    in.read(reinterpret_cast<char*>(bytes), 4);
    headerLength = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
  }
  std::string header(headerLength, '\0');
  if (!in || headerLength > (1u << 20) || !in.read(header.data(), headerLength)) {
    error = path + " has a broken header";
    return false;
  }
  // Returns everything after the key's colon up to the end of the header, not just the value, so
  // the callers look for the token they need. A missing key gives an empty string, which matches
  // no token.
  auto field = [&](const std::string& key) {
    const size_t at = header.find("'" + key + "'");
    return at == std::string::npos ? std::string() : header.substr(header.find(':', at) + 1);
  };
  const std::string descr = field("descr");
  int itemBytes = 0;
  if (descr.find("'<f8'") != std::string::npos) itemBytes = 8;
  if (descr.find("'<f4'") != std::string::npos) itemBytes = 4;
  if (descr.find("'|u1'") != std::string::npos) itemBytes = 1;
  if (!itemBytes || field("fortran_order").find("False") == std::string::npos) {
    error = path + ": only C-ordered f8, f4 or u1 arrays are read";
    return false;
  }
  const std::string shape = field("shape");
  out.shape.clear();
  size_t count = 1;
  // Picks the runs of digits between the brackets: (200, 25, 25) gives three dimensions and a
  // count of 125,000. The trailing comma of (5,) is skipped, and () leaves the count at 1, a
  // single value.
  for (size_t i = shape.find('(') + 1; i < shape.size() && shape[i] != ')';) {
    if (std::isdigit(static_cast<unsigned char>(shape[i]))) {
      size_t used = 0;
      const unsigned long n = std::stoul(shape.substr(i), &used);
      out.shape.push_back(n);
      count *= n;
      i += used;
    } else {
      ++i;
    }
  }
  if (count > (size_t{1} << 28)) {
    error = path + " is too large";
    return false;
  }
  std::vector<uint8_t> raw(count * itemBytes);
  if (!in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()))) {
    error = path + " is cut short";
    return false;
  }
  out.values.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Values are copied out bytewise because a byte buffer promises no alignment for them. Their
    // bytes are taken in the machine's order, so this relies on a little-endian host.
    const uint8_t* p = raw.data() + i * itemBytes;
    if (itemBytes == 8) {
      double v;
      std::memcpy(&v, p, 8);
      out.values[i] = v;
    } else if (itemBytes == 4) {
      float v;
      std::memcpy(&v, p, 4);
      out.values[i] = v;
    } else {
      out.values[i] = *p;
    }
  }
  return true;
}

std::vector<uint8_t> ToYuyv(const qim::codecs::DecodedImage& bgr, int32_t& pitch) {
  return facepicture::BgrToFullRangeYuyv(bgr.pixels.data(), bgr.width, bgr.height, int64_t{bgr.width} * 3, pitch);
}

qim::codecs::DecodedImage SolidPicture(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r) {
  qim::codecs::DecodedImage picture;
  picture.width = width;
  picture.height = height;
  picture.bitsPerPixel = 24;
  picture.pixels.resize(size_t(width) * height * 3);
  for (size_t i = 0; i < picture.pixels.size(); i += 3) {
    picture.pixels[i] = b;
    picture.pixels[i + 1] = g;
    picture.pixels[i + 2] = r;
  }
  return picture;
}

void Paste(const qim::codecs::DecodedImage& source, qim::codecs::DecodedImage& destination, int32_t x, int32_t y) {
  // A negative y skips the source rows above the destination: with y = -2, a source 3 rows high
  // gives just its row 2, which lands in row 0.
  for (int32_t row = std::max(0, -y); row < source.height && y + row < destination.height; ++row) {
    const int32_t first = std::max(0, -x), last = std::min(source.width, destination.width - x);
    // The column range is the same for each row, so an empty one ends the whole paste.
    if (last <= first) return;
    std::memcpy(destination.pixels.data() + (size_t(y + row) * destination.width + x + first) * 3,
                source.pixels.data() + (size_t(row) * source.width + first) * 3, size_t(last - first) * 3);
  }
}

qim::codecs::DecodedImage Mosaic(const std::vector<qim::codecs::DecodedImage>& tiles, int32_t columns) {
  int32_t cellW = 0, cellH = 0;
  for (const auto& t : tiles) cellW = std::max(cellW, t.width), cellH = std::max(cellH, t.height);
  // Rounds up so that a partly filled last row gets its cells: 3 tiles in 2 columns need (3 + 1) /
  // 2 = 2 rows. The column count must be at least 1.
  const int32_t rows = (int32_t(tiles.size()) + columns - 1) / columns;
  // The black ground stays visible wherever a tile is smaller than its cell.
  auto mosaic = SolidPicture(cellW * columns, cellH * rows, 0, 0, 0);
  for (size_t i = 0; i < tiles.size(); ++i)
    Paste(tiles[i], mosaic, int32_t(i % columns) * cellW, int32_t(i / columns) * cellH);
  return mosaic;
}

qim::codecs::DecodedImage NpySlice(const NpyArray& array, size_t index) {
  // An array with fewer than three dimensions throws here, before its values are touched.
  const int32_t h = int32_t(array.shape.at(1)), w = int32_t(array.shape.at(2));
  auto picture = SolidPicture(w, h, 0, 0, 0);
  const double* values = array.values.data() + index * size_t(w) * h;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    // Rounding and clamping come before the narrowing to a byte: 0.5 becomes 127.5 and then 128,
    // while 1.01 becomes 258, which would wrap to 2 without the clamp.
    const auto grey = uint8_t(std::clamp(std::lround(values[i] * 255.0), 0L, 255L));
    std::memset(picture.pixels.data() + 3 * i, grey, 3);
  }
  return picture;
}

qim::codecs::DecodedImage TurnCounterClockwise(const qim::codecs::DecodedImage& p) {
  qim::codecs::DecodedImage t;
  t.width = p.height;
  t.height = p.width;
  t.pixels.resize(p.pixels.size());
  // Pixel (x, y) moves to column y, row width - 1 - x. The top right corner lands at the top left
  // and the top left corner at the bottom left, so the top edge becomes the left edge.
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      for (int k = 0; k < 3; ++k)
        t.pixels[(size_t(p.width - 1 - x) * t.width + y) * 3 + k] = p.pixels[(size_t(y) * p.width + x) * 3 + k];
  return t;
}

// Both ends are included, so equal left and right paint one column, and a right below left paints
// nothing. The rectangle must lie inside the picture.
void Paint(qim::codecs::DecodedImage& p, int32_t l, int32_t t, int32_t r, int32_t b, const uint8_t bgr[3]) {
  for (int32_t y = t; y <= b; ++y)
    for (int32_t x = l; x <= r; ++x)
      for (int k = 0; k < 3; ++k) p.pixels[(size_t(y) * p.width + x) * 3 + k] = bgr[k];
}

}  // namespace facetest
