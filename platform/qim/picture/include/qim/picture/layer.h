// A layer: a rectangle in picture coordinates holding 24-bit (B,G,R) or 8-bit pixels, with an
// optional 8-bit mask layer and an opacity. Pixels are stored top-down, tightly packed.
#pragma once

#include <cstdint>
#include <vector>

#include "qim/codecs/pixel_bytes.h"
#include "qim/object.h"
#include "qim/picture/pixel_buffer.h"

namespace qim {

enum class ResampleQualityCode : int32_t { kFast = 0, kSmooth = 2 };

// Resample record: the new size is old size x newWidth / oldWidth (and likewise for heights).
struct LayerResampleRecord {
  int32_t newWidth = 0, oldWidth = 0, newHeight = 0, oldHeight = 0;
  int32_t quality = 0;  // ResampleQualityCode; any value but 0 means smooth
};

// Crop record: rect in layer coordinates, scaled by targetWidth / layerWidth and targetHeight /
// layerHeight (1, 1, 1, 1 for a plain crop); noMask 1 leaves the mask out of the result.
struct LayerCropRecord {
  QimRect rect;
  int32_t targetWidth = 1, layerWidth = 1, targetHeight = 1, layerHeight = 1;
  int32_t noMask = 0;
};

// Affine map from source picture coordinates to the result, row-vector convention:
// x' = x m[0] + y m[3] + m[6], y' = x m[1] + y m[4] + m[7]; the third column is (0, 0, 1).
struct LayerRotateRecord {
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t smooth = 1;    // bilinear sampling; quarter turns are always exact
  int32_t withMask = 1;  // the result gets a mask: 0 where no source pixel lands
};

class Layer final : public Object {
 public:
  // A layer of the rectangle's size, 24-bit, filled with black; null when the rectangle is
  // empty, too large, or memory is missing.
  static Layer* Create(const QimRect& rect, int32_t depth = 24);
  // A layer of the rectangle's size and depth holding `pixels` (top-down, tightly packed, of
  // exactly that size), taken without a copy; null on a size mismatch.
  static Layer* Create(const QimRect& rect, int32_t depth, codecs::PixelBytes&& pixels);
  Layer(const Layer&) = delete;
  // Deep copy, including a copy of the mask.
  Layer* Copy() const override;

  const QimRect& GetRect() const { return rect_; }
  // Moves the layer; a new size keeps the pixels under the top-left corner and clears the rest.
  bool SetRect(const QimRect& rect);
  int32_t Width() const { return rect_.Width(); }
  int32_t Height() const { return rect_.Height(); }

  int32_t GetDepth() const { return depth_; }
  // 24 or 8; a change of depth converts the pixels (grey <-> B,G,R).
  bool SetDepth(int32_t depth);

  // Pixels through a buffer record whose rectangle is in layer coordinates (clipped to the
  // layer). Depth is converted when the buffer's differs. False for a null address or a
  // rectangle outside the layer.
  bool WritePixels(const QimPixelBuffer& buffer);
  bool GetPixels(const QimPixelBuffer& buffer) const;

  // 0x00RRGGBB; an 8-bit layer takes the colour's luminance.
  void Fill(uint32_t rgb);

  // Takes the caller's reference to an 8-bit layer (null removes the mask). The mask covers the
  // layer from its top-left; pixels outside the mask are transparent.
  bool SetMask(Layer* mask);
  Layer* GetMask() const { return mask_; }  // borrowed
  // An 8-bit layer from one channel (0 luminance, 1 red, 2 green, 3 blue), inverted when asked.
  Layer* DeriveMask(int32_t channel, bool invert) const;

  void SetOpacity(int32_t opacity);  // 0..255
  int32_t GetOpacity() const { return opacity_; }
  void SetVisible(bool visible) { visible_ = visible; }
  void Hide() { visible_ = false; }
  bool IsVisible() const { return visible_; }

  Layer* Resample(const LayerResampleRecord& record) const;
  Layer* Crop(const LayerCropRecord& record) const;
  // A new layer with the given rectangle holding this layer mapped through the matrix.
  Layer* Rotate(const QimRect& rect, const LayerRotateRecord& record) const;

  // Direct access for the compositing and codec paths.
  uint8_t* Pixels() { return pixels_.data(); }
  const uint8_t* Pixels() const { return pixels_.data(); }
  ptrdiff_t Stride() const { return ptrdiff_t{rect_.Width()} * (depth_ / 8); }

 private:
  friend void RegisterPictureKinds();
  Layer() : Object(kKindLayer) {}
  ~Layer() override;

  QimRect rect_;
  int32_t depth_ = 24;
  int32_t opacity_ = 255;
  bool visible_ = true;
  Layer* mask_ = nullptr;
  codecs::PixelBytes pixels_;
};

}  // namespace qim
