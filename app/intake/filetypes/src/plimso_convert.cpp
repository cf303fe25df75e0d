/*
 * Turns the plug-in's top-down, alpha-first pixels into bottom-up rows of blue, green and red, and
 * those into a picture with one layer. ConvertToDibRows does all the checking; its row size of 0
 * is what tells ConvertCGImage2QimPicture to give up.
 */
#include "app/intake/filetypes/plimso.h"

#include <new>

namespace {

bool Consistent(const PlimsoImage* image) {
  // The row size is compared in 64 bits because width * 4 can exceed 32 bits.
  return image && image->pixels && image->width > 0 && image->height > 0 &&
         int64_t{image->stride} >= int64_t{image->width} * 4;
}

}  // namespace

int32_t CPlimso::ConvertToDibRows(const PlimsoImage* image, std::vector<uint8_t>& rows) {
  rows.clear();
  if (!Consistent(image)) return 0;
  // A width of 5 gives (120 + 31) / 32 * 4 = 16 bytes: 15 of colour and 1 of padding, which stays
  // zero.
  const int64_t stride = (int64_t{image->width} * 24 + 31) / 32 * 4;
  if (stride > INT32_MAX) return 0;
  try {
    rows.assign(static_cast<std::size_t>(stride * image->height), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t y = 0; y < image->height; ++y) {
    // Output row 0 takes the last image row, which turns the image bottom-up.
    const uint8_t* in = image->pixels + std::size_t(image->height - 1 - y) * std::size_t(image->stride);
    uint8_t* out = rows.data() + std::size_t(y) * std::size_t(stride);
    for (int32_t x = 0; x < image->width; ++x, in += 4, out += 3) {
      out[0] = in[3];  // blue
      out[1] = in[2];  // green
      out[2] = in[1];  // red
    }
  }
  return static_cast<int32_t>(stride);
}

qim::Picture* CPlimso::ConvertCGImage2QimPicture(const PlimsoImage* image) {
  std::vector<uint8_t> rows;
  const int32_t stride = ConvertToDibRows(image, rows);
  if (stride == 0) return nullptr;
  const qim::QimRect rect{0, 0, image->width, image->height};
  qim::Ref<qim::Layer> layer(qim::Layer::Create(rect, 24));
  qim::Ref<qim::Picture> picture(qim::Picture::Create(image->width, image->height));
  if (!layer || !picture) return nullptr;
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  // The rows lie bottom-up, so the buffer starts at the last one and steps backwards with a
  // negative rowStep.
  buffer.firstRow = rows.data() + std::size_t(image->height - 1) * std::size_t(stride);  // top image row
  buffer.rect = rect;
  buffer.bitsPerPixel = 24;
  buffer.rowStep = -stride;
  if (!layer->WritePixels(buffer) || !picture->InsertLayer(-1, layer.get())) return nullptr;
  layer.Detach();  // the picture holds it now
  return picture.Detach();
}
