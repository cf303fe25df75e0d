/*
 * Reads a picture's composite as packed 24-bit rows and reorders each pixel from blue, green, red
 * to alpha, red, green, blue. ReadBgr serves the picture and the mask alike, and its empty result,
 * which stands for failure, becomes a null image.
 */
#include "cg_image.h"

#include "qim/picture/picture.h"

namespace sprocka {

namespace {

// The composite as top-down B,G,R rows; empty when it cannot be read.
std::vector<uint8_t> ReadBgr(const qim::Picture& picture) {
  const int32_t width = picture.Width(), height = picture.Height();
  if (width <= 0 || height <= 0) return {};
  std::vector<uint8_t> bgr(size_t(width) * 3 * size_t(height));
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = bgr.data();
  buffer.rect = {0, 0, width, height};
  buffer.bitsPerPixel = 24;
  // Rows are packed with no padding to four bytes: 5 pixels take 15 bytes, and the conversion can
  // step through the buffer pixel by pixel without regard to rows.
  buffer.rowStep = width * 3;
  if (!picture.ReadPixels(buffer)) return {};
  return bgr;
}

}  // namespace

std::unique_ptr<CGImage> Mac_ConvertQimPict2CGImageWithMask(const qim::Picture* picture, const qim::Picture* mask) {
  if (!picture) return nullptr;
  const std::vector<uint8_t> bgr = ReadBgr(*picture);
  if (bgr.empty()) return nullptr;
  std::vector<uint8_t> alpha;
  if (mask) {
    if (mask->Width() != picture->Width() || mask->Height() != picture->Height()) return nullptr;
    alpha = ReadBgr(*mask);
    if (alpha.empty()) return nullptr;
  }
  auto image = std::make_unique<CGImage>();
  image->width = picture->Width(), image->height = picture->Height();
  image->argb.resize(bgr.size() / 3 * 4);
  for (size_t i = 0, n = bgr.size() / 3; i < n; ++i) {
    // `alpha` is empty here only when no mask was given, since an unreadable mask has already
    // returned null.
    image->argb[4 * i + 0] = alpha.empty() ? 255 : alpha[3 * i];
    image->argb[4 * i + 1] = bgr[3 * i + 2];
    image->argb[4 * i + 2] = bgr[3 * i + 1];
    image->argb[4 * i + 3] = bgr[3 * i + 0];
  }
  return image;
}

std::unique_ptr<CGImage> Mac_ConvertQimPict2CGImage(const qim::Picture* picture) {
  return Mac_ConvertQimPict2CGImageWithMask(picture, nullptr);
}

}  // namespace sprocka
