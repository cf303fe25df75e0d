/*
 * Manages a canvas with a stack of layers and turns the stack into plain pixels. The vector runs
 * from the bottom layer to the top one, callers count positions from 1, and the picture owns one
 * reference to each layer in it. Flatten and ReadPixels both go through CompositeRow, one canvas
 * row at a time, so they show the same image; MakeThumbnail flattens and then replaces the stack
 * with the scaled result. Compositing changes neither the layers nor the canvas.
 */
#include "qim/picture/picture.h"

#include <algorithm>
#include <cstring>

#include "pixel_ops.h"
#include "qim/codecs/error_codes.h"

namespace qim {

Picture* Picture::Create(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  Picture* picture = new (std::nothrow) Picture();
  if (picture) picture->width_ = width, picture->height_ = height;
  return picture;
}

Picture::~Picture() {
  ClearLayers();
}

void Picture::ClearLayers() {
  for (Layer* layer : layers_) layer->Release();
  layers_.clear();
}

Picture* Picture::Copy() const {
  Ref<Picture> copy(Create(width_, height_));
  if (!copy) return nullptr;
  for (const Layer* layer : layers_) {
    Layer* layerCopy = layer->Copy();
    // Layers copied so far already belong to the new picture, whose destructor releases them on
    // this early return.
    if (!layerCopy) return nullptr;
    copy->layers_.push_back(layerCopy);
  }
  copy->xDpi_ = xDpi_, copy->yDpi_ = yDpi_;
  copy->storedWidth_ = storedWidth_, copy->storedHeight_ = storedHeight_;
  copy->exif_ = exif_;
  copy->iccProfile_ = iccProfile_;
  copy->openedFrom_ = openedFrom_;
  copy->thumbnailIsCurrent_ = thumbnailIsCurrent_;
  copy->saveOptions_ = saveOptions_;
  return copy.Detach();
}

// Changes only the canvas: layers keep their size and place, and parts beyond the edge are cut off
// when compositing. A zero side is allowed here, though such a picture cannot be flattened.
bool Picture::ResizeCanvas(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return false;
  width_ = width, height_ = height;
  return true;
}

Layer* Picture::GetLayer(int32_t position) const {
  // The pointer is borrowed, with no reference added; position 1 is the bottom layer.
  return position >= 1 && position <= LayerCount() ? layers_[size_t(position - 1)] : nullptr;
}

bool Picture::InsertLayer(int32_t position, Layer* layer) {
  // A layer may be in the stack only once, because ClearLayers releases each entry and a duplicate
  // would be released twice for one reference taken over.
  if (!layer || std::find(layers_.begin(), layers_.end(), layer) != layers_.end()) return false;
  if (position == -1) position = LayerCount() + 1;
  // With 3 layers, positions 1 to 4 are valid, and -1 becomes 4, the top. On false the caller
  // keeps its reference.
  if (position < 1 || position > LayerCount() + 1) return false;
  layers_.insert(layers_.begin() + (position - 1), layer);
  return true;
}

// When both are given, the position counts only if that layer is there; otherwise the layer is
// searched for. The picture's reference passes to the caller, so nothing is released here.
Layer* Picture::RemoveLayer(int32_t position, Layer* layer) {
  auto at = layers_.end();
  if (position >= 1 && position <= LayerCount() && (!layer || layers_[size_t(position - 1)] == layer))
    at = layers_.begin() + (position - 1);
  else if (layer)
    at = std::find(layers_.begin(), layers_.end(), layer);
  if (at == layers_.end()) return nullptr;
  Layer* removed = *at;
  layers_.erase(at);
  return removed;
}

int32_t Picture::GetBits() const {
  if (layers_.empty()) return 24;
  return std::any_of(layers_.begin(), layers_.end(), [](const Layer* l) { return l->GetDepth() == 24; }) ? 24 : 8;
}

void Picture::SetDpi(double xDpi, double yDpi) {
  // With 0.0 as the first argument, std::max turns a NaN into 0 as well as a negative value.
  xDpi_ = std::max(0.0, xDpi);
  yDpi_ = std::max(0.0, yDpi);
}

// Leaves value alone when the option is not set, so callers can load it with their default first.
bool Picture::GetSaveOption(int32_t id, int32_t& value) const {
  const auto it = saveOptions_.find(id);
  if (it == saveOptions_.end()) return false;
  value = it->second;
  return true;
}

// Composite of canvas row y, columns [left, right), into B,G,R: white canvas, then every
// visible layer from the bottom, weighted by its mask and opacity.
void Picture::CompositeRow(int32_t y, int32_t left, int32_t right, uint8_t* bgr) const {
  std::memset(bgr, 255, size_t(right - left) * 3);
  for (const Layer* layer : layers_) {
    const QimRect& r = layer->GetRect();
    if (!layer->IsVisible() || layer->GetOpacity() == 0 || y < r.top || y >= r.bottom) continue;
    const int32_t from = std::max(left, r.left), to = std::min(right, r.right);
    if (from >= to) continue;
    const int32_t ly = y - r.top;
    const int32_t bytes = layer->GetDepth() / 8;
    const uint8_t* src = layer->Pixels() + int64_t{ly} * layer->Stride() + int64_t{from - r.left} * bytes;
    uint8_t* dst = bgr + size_t(from - left) * 3;
    const int32_t count = to - from;
    const Layer* mask = layer->GetMask();
    const uint32_t opacity = uint32_t(layer->GetOpacity());
    // Fully opaque without a mask: the layer simply replaces what lies below, and no blending is
    // needed.
    if (!mask && opacity == 255) {
      if (bytes == 3)
        std::memcpy(dst, src, size_t(count) * 3);
      else
        detail::GreyToBgr(src, dst, size_t(count));
      continue;
    }
    const uint8_t* maskRow = nullptr;
    int32_t maskFrom = 0, maskTo = 0;
    if (mask) {
      // The mask covers the layer from its top-left corner; outside it nothing shows.
      if (ly >= mask->Height()) continue;
      maskRow = mask->Pixels() + int64_t{ly} * mask->Stride();
      maskFrom = from - r.left;
      maskTo = std::min(to - r.left, mask->Width());
    }
    for (int32_t i = 0; i < count; ++i, src += bytes, dst += 3) {
      uint32_t alpha = opacity;
      if (maskRow) {
        const int32_t mx = maskFrom + i;
        // mx only grows along the row, so nothing after this point can be under the mask.
        if (mx >= maskTo) break;
        // Adding 127 rounds the division to nearest: mask 128 at opacity 128 gives 16511 / 255 =
        // 64. A source value of 200 over white then becomes (200 * 64 + 255 * 191 + 127) / 255 =
        // 241.
        alpha = (maskRow[mx] * opacity + 127) / 255;
      }
      if (alpha == 0) continue;
      const uint32_t keep = 255 - alpha;
      for (int c = 0; c < 3; ++c) {
        const uint32_t s = bytes == 3 ? src[c] : src[0];
        dst[c] = uint8_t((s * alpha + dst[c] * keep + 127) / 255);
      }
    }
  }
}

Layer* Picture::Flatten(const QimPixelBuffer*) const {
  if (width_ <= 0 || height_ <= 0) return nullptr;
  Layer* flat = Layer::Create(QimRect{0, 0, width_, height_}, 24);
  if (!flat) return nullptr;
  for (int32_t y = 0; y < height_; ++y) CompositeRow(y, 0, width_, flat->Pixels() + int64_t{y} * flat->Stride());
  return flat;
}

bool Picture::ReadPixels(const QimPixelBuffer& buffer) const {
  if (!buffer.firstRow || (buffer.bitsPerPixel != 24 && buffer.bitsPerPixel != 8)) return false;
  const QimRect clipped = buffer.rect.Intersect(QimRect{0, 0, width_, height_});
  if (clipped.IsEmpty()) return false;
  std::vector<uint8_t> row;
  try {
    row.resize(size_t(clipped.Width()) * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int32_t bytes = buffer.bitsPerPixel / 8;
  for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
    // firstRow belongs to buffer.rect.top, not to the clipped top. For a rect starting at -10, the
    // first pixel written is 10 in from the left, and the part outside the canvas is left
    // untouched. A negative rowStep walks up through a bottom-up DIB.
    uint8_t* out = buffer.firstRow + int64_t{y - buffer.rect.top} * buffer.rowStep +
                   int64_t{clipped.left - buffer.rect.left} * bytes;
    // 24-bit output is composited straight into the buffer; 8-bit output needs the scratch row, as
    // CompositeRow writes three bytes per pixel.
    CompositeRow(y, clipped.left, clipped.right, bytes == 3 ? out : row.data());
    if (bytes == 1) detail::BgrToGrey(row.data(), out, size_t(clipped.Width()));
  }
  return true;
}

bool Picture::MakeThumbnail(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  Ref<Layer> flat(Flatten());
  if (!flat) return false;
  Ref<Layer> small(flat->Resample({width, width_, height, height_, int32_t(ResampleQualityCode::kSmooth)}));
  if (!small) return false;
  // Old layers go only once the small one exists, so a failure above leaves the picture unchanged.
  ClearLayers();
  layers_.push_back(small.Detach());
  width_ = width, height_ = height;
  return true;
}

void Picture::SetThumbnailSource(const Picture& source) {
  if (&source == this) return;
  exif_ = source.exif_;
  // Makes Save draw the embedded thumbnail again from this picture's pixels instead of writing the
  // one copied with the source's EXIF data.
  thumbnailIsCurrent_ = false;
  xDpi_ = source.xDpi_, yDpi_ = source.yDpi_;
  storedWidth_ = source.storedWidth_, storedHeight_ = source.storedHeight_;
}

void RegisterPictureKinds() {
  RegisterObjectKind(kKindPicture, [] { return Ref<Object>(Picture::Create()); });
  // The layer starts without a rectangle or pixels from Create(), unlike layers made through it.
  RegisterObjectKind(kKindLayer, [] { return Ref<Object>(new (std::nothrow) Layer()); });
}

}  // namespace qim
