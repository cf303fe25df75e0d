/*
 * Keeps a buffer of width * height * 4 bytes in red, green, blue, alpha order, which canvases draw
 * into through GetSurface, and carries it to and from image files, whose pixels run blue, green,
 * red. Resize sets the size and the buffer together, so the loops here rely on the two agreeing. A
 * surface holds a bare pointer into the buffer, so one taken before a resize must not be used
 * after it.
 */
#include "qim/render/frame.h"

#include <algorithm>
#include <cstdlib>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace qim::render {

void Frame::Resize(Size size) {
  size_ = {std::max(size.width, 0), std::max(size.height, 0)};
  pixels_.resize(size_t(size_.width) * size_t(size_.height) * 4);
}

draw::Surface Frame::GetSurface() {
  return {pixels_.data(), size_.width, size_.height, Stride(), draw::PixelFormat::kRgba32};
}

int Frame::SavePng(const std::string& utf8Path) const {
  std::vector<uint8_t> bgr(size_t(size_.width) * size_t(size_.height) * 3);
  for (size_t i = 0, j = 0; j < bgr.size(); i += 4, j += 3) {
    bgr[j] = pixels_[i + 2];
    bgr[j + 1] = pixels_[i + 1];
    bgr[j + 2] = pixels_[i];
  }
  codecs::ImageView view{bgr.data(), size_.width, size_.height, ptrdiff_t(size_.width) * 3, 24};
  codecs::EncodeOptions options;
  options.format = codecs::ImageFormat::kPng;
  return codecs::EncodeImageFile(utf8Path, view, options);
}

int Frame::LoadImage(const std::string& utf8Path) {
  codecs::DecodedImage image;
  codecs::DecodeOptions options;
  options.applyExifOrientation = false;
  // Nothing is resized until decoding succeeds, so a failed load leaves the frame as it was.
  if (const int error = codecs::DecodeImageFile(utf8Path, image, options); error != 0) return error;
  Resize({image.width, image.height});
  const int32_t bytes = image.bitsPerPixel / 8;
  for (size_t i = 0, j = 0; i < pixels_.size(); i += 4, j += size_t(bytes)) {
    if (bytes == 1) {
      pixels_[i] = pixels_[i + 1] = pixels_[i + 2] = image.pixels[j];
    } else {
      pixels_[i] = image.pixels[j + 2];
      pixels_[i + 1] = image.pixels[j + 1];
      pixels_[i + 2] = image.pixels[j];
    }
    pixels_[i + 3] = 255;
  }
  return 0;
}

int64_t CountDifferentPixels(const Frame& a, const Frame& b, int32_t tolerance) {
  if (a.GetSize() != b.GetSize()) {
    return std::max(int64_t(a.GetSize().width) * a.GetSize().height, int64_t(b.GetSize().width) * b.GetSize().height);
  }
  const size_t count = size_t(a.GetSize().width) * size_t(a.GetSize().height);
  int64_t differ = 0;
  const uint8_t* p = a.Pixels();
  const uint8_t* q = b.Pixels();
  for (size_t i = 0; i < count; ++i, p += 4, q += 4) {
    // The largest channel gap decides and alpha is not compared: gaps of 3, 0 and 5 count at
    // tolerance 4 but not at tolerance 5.
    const int d = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
    differ += d > tolerance;
  }
  return differ;
}

}  // namespace qim::render
