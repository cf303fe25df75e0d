// Resampling, cropping and affine rotation of layers; each makes a new layer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qim/codecs/resample.h"
#include "qim/picture/layer.h"

namespace qim {
namespace {

// Code 0 picks nearest; every other value means smooth, including the 2 that Crop passes.
codecs::ResampleQuality QualityOf(int32_t code) {
  return code == 0 ? codecs::ResampleQuality::kNearest : codecs::ResampleQuality::kSmooth;
}

// Multiplies before dividing, in 64 bits so that the product of two 32-bit values fits, and
// truncates: 5 at 1/2 gives 2, 1 at 1/2 gives 0. A ratio with a zero or negative term also gives
// 0, which Resample and Crop reject.
int64_t Scaled(int64_t size, int32_t numerator, int32_t denominator) {
  return denominator > 0 && numerator > 0 ? size * numerator / denominator : 0;
}

// Copies the block `from` (layer coordinates) of a layer into a new layer of `to`, resampling
// when the sizes differ. Parts of `from` outside the source read as 0.
Layer* ExtractBlock(const Layer& source, const QimRect& from, const QimRect& to, int32_t quality) {
  Ref<Layer> result(Layer::Create(to, source.GetDepth()));
  if (!result) return nullptr;
  const QimRect inside = from.Intersect(QimRect{0, 0, source.Width(), source.Height()});
  // Create() zeroes the pixels, so without any overlap the result is already complete.
  if (inside.IsEmpty()) return result.Detach();
  const int32_t bytes = source.GetDepth() / 8;
  if (inside == from) {
    const uint8_t* src = source.Pixels() + int64_t{from.top} * source.Stride() + int64_t{from.left} * bytes;
    if (from.Width() == to.Width() && from.Height() == to.Height()) {
      for (int32_t y = 0; y < to.Height(); ++y)
        std::memcpy(result->Pixels() + int64_t{y} * result->Stride(), src + int64_t{y} * source.Stride(),
                    size_t(result->Stride()));
    } else {
      codecs::ResamplePixels(src, from.Width(), from.Height(), source.Stride(), result->Pixels(), to.Width(),
                             to.Height(), result->Stride(), bytes, QualityOf(quality));
    }
    return result.Detach();
  }
  // Partly outside: pad to the full block first (masks smaller than their layer).
  Ref<Layer> padded(Layer::Create(QimRect{0, 0, from.Width(), from.Height()}, source.GetDepth()));
  if (!padded) return nullptr;
  for (int32_t y = inside.top; y < inside.bottom; ++y)
    std::memcpy(padded->Pixels() + int64_t{y - from.top} * padded->Stride() + int64_t{inside.left - from.left} * bytes,
                source.Pixels() + int64_t{y} * source.Stride() + int64_t{inside.left} * bytes,
                size_t(inside.Width()) * bytes);
  // The padded layer holds the whole block, so this call takes the direct path above and the
  // recursion ends after one step. With a 4 x 4 source and from = {2, 2, 8, 8}, inside is {2, 2,
  // 4, 4}: two rows of two pixels go to the corner of a 6 x 6 pad.
  return ExtractBlock(*padded, QimRect{0, 0, from.Width(), from.Height()}, to, quality);
}

// Attaches to `result` the mask block matching `from`, when the source has a mask.
bool CarryMask(const Layer& source, Layer& result, const QimRect& from, int32_t quality) {
  if (!source.GetMask()) return true;
  // The mask is scaled from the same block to the same size as the pixels. Its origin can be 0,0
  // because compositing lines a mask up with its layer's top-left corner and reads only its size.
  Layer* mask = ExtractBlock(*source.GetMask(), from, QimRect{0, 0, result.Width(), result.Height()}, quality);
  if (!mask) return false;
  result.SetMask(mask);
  return true;
}

}  // namespace

// The record gives a ratio, not a target size: new 3 to old 2 turns a layer 100 wide into one of
// 150. The top-left corner stays put, and an unchanged size returns a full copy, mask included.
Layer* Layer::Resample(const LayerResampleRecord& record) const {
  const int64_t width = Scaled(Width(), record.newWidth, record.oldWidth);
  const int64_t height = Scaled(Height(), record.newHeight, record.oldHeight);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  if (width == Width() && height == Height()) return Copy();
  const QimRect to{rect_.left, rect_.top, rect_.left + int32_t(width), rect_.top + int32_t(height)};
  const QimRect whole{0, 0, Width(), Height()};
  Ref<Layer> result(ExtractBlock(*this, whole, to, record.quality));
  if (!result || !CarryMask(*this, *result, whole, record.quality)) return nullptr;
  // ExtractBlock makes a bare layer, so opacity and visibility have to be carried over here.
  result->opacity_ = opacity_;
  result->visible_ = visible_;
  return result.Detach();
}

Layer* Layer::Crop(const LayerCropRecord& record) const {
  // The wanted area is in layer coordinates and is clipped before scaling, so the ratio applies to
  // what the layer really has: 50 remaining columns with target 100 over layer width 200 come out
  // 25 wide.
  const QimRect part = record.rect.Intersect(QimRect{0, 0, Width(), Height()});
  if (part.IsEmpty()) return nullptr;
  const int64_t width = Scaled(part.Width(), record.targetWidth, record.layerWidth);
  const int64_t height = Scaled(part.Height(), record.targetHeight, record.layerHeight);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  // The result sits where the corner of the cut part lay in the picture, with that offset left
  // unscaled: a layer at left 10 cut from column 20 lands at 30.
  const QimRect to =
      QimRect{0, 0, int32_t(width), int32_t(height)}.Offset(rect_.left + part.left, rect_.top + part.top);
  Ref<Layer> result(ExtractBlock(*this, part, to, 2));
  if (!result || (record.noMask == 0 && !CarryMask(*this, *result, part, 2))) return nullptr;
  result->opacity_ = opacity_;
  result->visible_ = visible_;
  return result.Detach();
}

namespace {

struct Affine {
  double a, b, c, d, tx, ty;  // x' = x a + y c + tx, y' = x b + y d + ty
};

// Accepts matrices made of 0, 1 and -1 with determinant 1 or -1 and whole shifts, mirrors
// included. The comparison is exact: a zero computed as the cosine of 90 degrees, about 6e-17 in
// doubles, fails it, and the turn is then handled as a general one.
bool IsQuarterTurn(const Affine& m) {
  const auto unit = [](double v) { return v == 0.0 || v == 1.0 || v == -1.0; };
  const auto whole = [](double v) { return v == std::floor(v); };
  return unit(m.a) && unit(m.b) && unit(m.c) && unit(m.d) && std::abs(m.a * m.d - m.b * m.c) == 1.0 && whole(m.tx) &&
         whole(m.ty);
}

// Walks one result row through the source, stepping by (du, dv) per pixel of N bytes. Points
// outside the source are skipped without writing, so out must arrive zeroed; coverage, when given,
// gets 0 there and 255 inside.
template <int N>
void SampleRow(const uint8_t* src, int32_t sw, int32_t sh, ptrdiff_t stride, double u, double v, double du, double dv,
               int32_t count, bool smooth, uint8_t* out, uint8_t* coverage) {
  for (int32_t x = 0; x < count; ++x, u += du, v += dv, out += N) {
    // (u, v): source position in pixel units, pixel centres at integer + 0.5.
    if (u < 0 || v < 0 || u >= sw || v >= sh) {
      if (coverage) coverage[x] = 0;
      continue;
    }
    if (coverage) coverage[x] = 255;
    if (!smooth) {
      // u and v are not negative here, so the casts round down to the pixel that contains the
      // point.
      std::memcpy(out, src + int64_t(v) * stride + int64_t(u) * N, N);
      continue;
    }
    // Moves pixel centres onto whole numbers for the blend: u = 2.25 gives fu = 1.75, so pixel 1
    // weighs 0.25 and pixel 2 weighs 0.75. Clamping repeats the border pixel within the outer half
    // pixel, where one neighbour is lacking.
    const double fu = std::clamp(u - 0.5, 0.0, double(sw - 1)), fv = std::clamp(v - 0.5, 0.0, double(sh - 1));
    const int32_t x0 = int32_t(fu), y0 = int32_t(fv);
    const int32_t x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
    const float wx = float(fu - x0), wy = float(fv - y0);
    const uint8_t* r0 = src + int64_t(y0) * stride;
    const uint8_t* r1 = src + int64_t(y1) * stride;
    for (int c = 0; c < N; ++c) {
      const float top = r0[x0 * N + c] + (r0[x1 * N + c] - r0[x0 * N + c]) * wx;
      const float bottom = r1[x0 * N + c] + (r1[x1 * N + c] - r1[x0 * N + c]) * wx;
      out[c] = uint8_t(std::clamp(top + (bottom - top) * wy + 0.5f, 0.0f, 255.0f));
    }
  }
}

}  // namespace

// Works backwards: the centre of each pixel in rect is mapped to a source point and sampled there,
// so an enlarging matrix leaves no holes. rect is in picture coordinates and fixes the result's
// size; nothing is grown to fit the turned layer.
Layer* Layer::Rotate(const QimRect& rect, const LayerRotateRecord& record) const {
  const double* m = record.matrix;
  const Affine fwd{m[0], m[1], m[3], m[4], m[6], m[7]};
  const double det = fwd.a * fwd.d - fwd.b * fwd.c;
  // A matrix with determinant 0 has no inverse and would divide by zero below; an infinite or NaN
  // determinant is refused too.
  if (rect.IsEmpty() || det == 0.0 || !std::isfinite(det)) return nullptr;
  // Inverse map: result picture coordinates back to source picture coordinates.
  const Affine inv{fwd.d / det, -fwd.b / det, -fwd.c / det, fwd.a / det, 0, 0};
  const bool exact = IsQuarterTurn(fwd);
  // In a quarter turn centres land on centres, so the nearest pixel is already the exact one: with
  // a=0, b=1, c=-1, d=0 and no shift, the result centre (-0.5, 0.5) comes from (0.5, 0.5).
  const bool smooth = record.smooth != 0 && !exact;

  Ref<Layer> result(Create(rect, depth_));
  if (!result) return nullptr;
  Ref<Layer> coverage;
  if (record.withMask) {
    coverage = Ref<Layer>(Create(QimRect{0, 0, rect.Width(), rect.Height()}, 8));
    if (!coverage) return nullptr;
  }
  Ref<Layer> mask;
  if (mask_) {
    mask = Ref<Layer>(Create(QimRect{0, 0, rect.Width(), rect.Height()}, 8));
    if (!mask) return nullptr;
  }
  const auto sourceAt = [&](double px, double py, double& u, double& v) {
    const double x = px - fwd.tx, y = py - fwd.ty;
    u = x * inv.a + y * inv.c - rect_.left;
    v = x * inv.b + y * inv.d - rect_.top;
  };
  double du, dv, u0, v0;
  sourceAt(1, 0, du, dv);
  sourceAt(0, 0, u0, v0);
  // Subtracting the mapped origin removes the shift and leaves the source step for one result
  // pixel to the right, equal to (inv.a, inv.b).
  du -= u0, dv -= v0;
  for (int32_t y = 0; y < rect.Height(); ++y) {
    double u, v;
    // Each row start is computed afresh, so rounding from the repeated additions does not pass
    // from row to row.
    sourceAt(rect.left + 0.5, rect.top + y + 0.5, u, v);
    uint8_t* out = result->Pixels() + int64_t{y} * result->Stride();
    uint8_t* cover = coverage ? coverage->Pixels() + int64_t{y} * rect.Width() : nullptr;
    if (depth_ == 24)
      SampleRow<3>(Pixels(), Width(), Height(), Stride(), u, v, du, dv, rect.Width(), smooth, out, cover);
    else
      SampleRow<1>(Pixels(), Width(), Height(), Stride(), u, v, du, dv, rect.Width(), smooth, out, cover);
    if (mask) {
      SampleRow<1>(mask_->Pixels(), mask_->Width(), mask_->Height(), mask_->Stride(), u, v, du, dv, rect.Width(),
                   smooth, mask->Pixels() + int64_t{y} * rect.Width(), nullptr);
    }
  }
  // Coverage is 0 or 255 at this point, so the product is 0 outside the source and the turned
  // mask's value inside.
  if (coverage && mask) {
    uint8_t* c = coverage->Pixels();
    const uint8_t* k = mask->Pixels();
    for (size_t i = 0, n = size_t(rect.Width()) * size_t(rect.Height()); i < n; ++i) c[i] = uint8_t(c[i] * k[i] / 255);
  }
  Layer* finalMask = coverage ? coverage.Detach() : mask.Detach();
  if (finalMask) {
    const uint8_t* p = finalMask->Pixels();
    const size_t n = size_t(rect.Width()) * size_t(rect.Height());
    // A coverage of 255 throughout hides nothing and is dropped, but a layer that came with a mask
    // keeps one. Otherwise SetMask takes over the reference.
    if (!mask_ && std::all_of(p, p + n, [](uint8_t v) { return v == 255; }))
      finalMask->Release();  // fully covered
    else
      result->SetMask(finalMask);
  }
  result->opacity_ = opacity_;
  result->visible_ = visible_;
  return result.Detach();
}

}  // namespace qim
