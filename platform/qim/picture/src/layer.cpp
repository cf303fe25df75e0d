/*
 * Holds a rectangle of 24-bit B,G,R or 8-bit grey pixels with an optional 8-bit mask, opacity and
 * visibility, and edits it in place. Rectangle, depth and pixel vector have to agree: the vector
 * is width x height x depth / 8 bytes without row padding. Resizing and depth changes therefore
 * build a new vector first and swap it in last, so a failed allocation leaves the layer as it was.
 * Functions that make a layer hand the caller a reference to release, and a layer releases its
 * mask when it is destroyed.
 */
#include "qim/picture/layer.h"

#include <algorithm>
#include <cstring>

#include "pixel_ops.h"
#include "qim/codecs/error_codes.h"

namespace qim {

QimRect QimRect::Intersect(const QimRect& o) const {
  // Rectangles that do not meet give an inverted result, which IsEmpty() reports as empty: 0..10
  // against 20..30 yields left 20, right 10.
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
}

Layer::~Layer() {
  if (mask_) mask_->Release();
}

Layer* Layer::Create(const QimRect& rect, int32_t depth) {
  if (rect.IsEmpty() || (depth != 24 && depth != 8)) return nullptr;
  if (codecs::CheckImageSize(rect.Width(), rect.Height()) != codecs::kImageOk) return nullptr;
  Ref<Layer> layer(new (std::nothrow) Layer());
  if (!layer) return nullptr;
  layer->rect_ = rect;
  layer->depth_ = depth;
  try {
    layer->pixels_.assign(size_t(rect.Width()) * size_t(rect.Height()) * size_t(depth / 8), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return layer.Detach();
}

Layer* Layer::Create(const QimRect& rect, int32_t depth, codecs::PixelBytes&& pixels) {
  if (rect.IsEmpty() || (depth != 24 && depth != 8)) return nullptr;
  // The block is adopted only when its byte count fits exactly: 10 x 4 pixels at 24 bits need 120
  // bytes. A refused buffer is not moved from and stays with the caller.
  if (pixels.size() != size_t(rect.Width()) * size_t(rect.Height()) * size_t(depth / 8)) return nullptr;
  Ref<Layer> layer(new (std::nothrow) Layer());
  if (!layer) return nullptr;
  layer->rect_ = rect;
  layer->depth_ = depth;
  layer->pixels_ = std::move(pixels);
  return layer.Detach();
}

Layer* Layer::Copy() const {
  Ref<Layer> copy(new (std::nothrow) Layer());
  if (!copy) return nullptr;
  try {
    copy->pixels_ = pixels_;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  copy->rect_ = rect_;
  copy->depth_ = depth_;
  copy->opacity_ = opacity_;
  copy->visible_ = visible_;
  if (mask_) {
    // The mask is copied in depth, so the two layers do not share it; if that fails, the
    // half-built copy is dropped.
    copy->mask_ = mask_->Copy();
    if (!copy->mask_) return nullptr;
  }
  return copy.Detach();
}

bool Layer::SetRect(const QimRect& rect) {
  if (rect.IsEmpty()) return false;
  // An equal size means a plain move, with the pixels untouched.
  if (rect.Width() == rect_.Width() && rect.Height() == rect_.Height()) {
    rect_ = rect;
    return true;
  }
  if (codecs::CheckImageSize(rect.Width(), rect.Height()) != codecs::kImageOk) return false;
  const size_t bytes = size_t(depth_ / 8);
  codecs::PixelBytes resized;
  try {
    resized.assign(size_t(rect.Width()) * size_t(rect.Height()) * bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The overlap stays anchored at the top-left corner, and added columns and rows are 0. rect_
  // must still hold the old size here, since it limits what may be read from the old pixels.
  const size_t keepRow = size_t(std::min(rect.Width(), rect_.Width())) * bytes;
  const int32_t keepRows = std::min(rect.Height(), rect_.Height());
  for (int32_t y = 0; y < keepRows; ++y)
    std::memcpy(resized.data() + size_t(y) * size_t(rect.Width()) * bytes,
                pixels_.data() + size_t(y) * size_t(Stride()), keepRow);
  pixels_ = std::move(resized);
  rect_ = rect;
  return true;
}

bool Layer::SetDepth(int32_t depth) {
  if (depth != 24 && depth != 8) return false;
  if (depth == depth_) return true;
  codecs::PixelBytes converted;
  try {
    converted.resize(size_t(rect_.Width()) * size_t(rect_.Height()) * size_t(depth / 8));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t count = size_t(rect_.Width()) * size_t(rect_.Height());
  if (depth == 8)
    detail::BgrToGrey(pixels_.data(), converted.data(), count);
  else
    detail::GreyToBgr(pixels_.data(), converted.data(), count);
  pixels_ = std::move(converted);
  depth_ = depth;
  return true;
}

bool Layer::WritePixels(const QimPixelBuffer& buffer) {
  return detail::TransferBlock(buffer, Pixels(), rect_.Width(), rect_.Height(), depth_, detail::Direction::kIntoImage);
}

bool Layer::GetPixels(const QimPixelBuffer& buffer) const {
  return detail::TransferBlock(buffer, const_cast<uint8_t*>(Pixels()), rect_.Width(), rect_.Height(), depth_,
                               detail::Direction::kOutOfImage);
}

void Layer::Fill(uint32_t rgb) {
  const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
  if (depth_ == 8) {
    std::fill(pixels_.begin(), pixels_.end(), detail::Luminance(r, g, b));
    return;
  }
  const size_t rowBytes = size_t(Stride());
  uint8_t* first = pixels_.data();
  // Only the first row is set pixel by pixel; the rest are copies of it. For 0xFF8000 the stored
  // bytes are 0, 128, 255.
  for (size_t i = 0; i < rowBytes; i += 3) first[i] = b, first[i + 1] = g, first[i + 2] = r;
  for (int32_t y = 1; y < rect_.Height(); ++y) std::memcpy(first + size_t(y) * rowBytes, first, rowBytes);
}

// Takes over the caller's reference on success; on false the caller still owns it. Null removes
// the mask.
bool Layer::SetMask(Layer* mask) {
  if (mask == this || (mask && mask->depth_ != 8)) return false;
  if (mask_) mask_->Release();
  mask_ = mask;
  return true;
}

Layer* Layer::DeriveMask(int32_t channel, bool invert) const {
  if (channel < 0 || channel > 3) return nullptr;
  Layer* mask = Create(QimRect{0, 0, rect_.Width(), rect_.Height()}.Offset(rect_.left, rect_.top), 8);
  if (!mask) return nullptr;
  const size_t count = size_t(rect_.Width()) * size_t(rect_.Height());
  const uint8_t* s = pixels_.data();
  uint8_t* d = mask->pixels_.data();
  if (depth_ == 8) {
    std::memcpy(d, s, count);
  } else if (channel == 0) {
    detail::BgrToGrey(s, d, count);
  } else {
    // Channels 1, 2, 3 give offsets 2, 1, 0, that is red, green, blue. Channel 0 took the
    // luminance above, and an 8-bit layer is copied whatever the channel.
    const size_t offset = size_t(3 - channel);  // B,G,R storage: red is byte 2
    for (size_t i = 0; i < count; ++i) d[i] = s[i * 3 + offset];
  }
  if (invert)
    for (size_t i = 0; i < count; ++i) d[i] = uint8_t(255 - d[i]);
  return mask;
}

void Layer::SetOpacity(int32_t opacity) {
  opacity_ = std::clamp(opacity, 0, 255);
}

}  // namespace qim
