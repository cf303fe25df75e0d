// Test support of the face engines: the packaged photos of tools/fetch-face-data, NumPy arrays,
// YUYV frames and mosaics made from photos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"

namespace facetest {

// The folder tools/fetch-face-data fills (the build's QUILLORA_FACE_DATA_DIR).
std::string FaceDataDir();

// Full path of a face-data file. When it is missing the calling test fails with a message that
// names tools/fetch-face-data, and the result is empty.
std::string FaceDataFile(const std::string& name);

// A face-data photo decoded with the platform codecs, EXIF orientation applied, as 24-bit
// B, G, R (grey photos expanded). False, with the test failed, when missing or undecodable.
bool LoadFacePhoto(const std::string& name, qim::codecs::DecodedImage& out);

// Any photo file decoded the same way; false when it cannot be read (no test failure).
bool LoadPhotoFile(const std::string& path, qim::codecs::DecodedImage& out);

// A NumPy .npy array of little-endian f8, f4 or u1 values in C order, read as doubles.
struct NpyArray {
  std::vector<size_t> shape;
  std::vector<double> values;
};
bool ReadNpy(const std::string& path, NpyArray& out, std::string& error);

// YUYV of a B, G, R picture with the full-range formula of the face component: Y from 14-bit
// weights, U and V from the pair's averaged colour differences. Rows are (width x 16 + 31) / 32 x 4
// bytes; an odd last pixel is paired with itself.
std::vector<uint8_t> ToYuyv(const qim::codecs::DecodedImage& bgr, int32_t& pitch);

// A B, G, R picture of the given size filled with one colour.
qim::codecs::DecodedImage SolidPicture(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r);

// Copies source into destination with its top-left corner at (x, y), clipped to the destination.
void Paste(const qim::codecs::DecodedImage& source, qim::codecs::DecodedImage& destination, int32_t x, int32_t y);

// The picture turned a quarter turn counter-clockwise: a face's top then points to the left.
qim::codecs::DecodedImage TurnCounterClockwise(const qim::codecs::DecodedImage& picture);

// Fills the inclusive rectangle of a B, G, R picture with one colour.
void Paint(qim::codecs::DecodedImage& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
           const uint8_t bgr[3]);

// Tiles the pictures row by row, columns across, each cell as large as the largest picture.
qim::codecs::DecodedImage Mosaic(const std::vector<qim::codecs::DecodedImage>& tiles, int32_t columns);

// One 2-D slice of an [n, h, w] array of values 0..1 as a grey B, G, R picture.
qim::codecs::DecodedImage NpySlice(const NpyArray& array, size_t index);

}  // namespace facetest
