/*
 * Crops, converts, compares and resizes pictures and marks their edges, all in integer arithmetic
 * on buffers the caller owns. The functions keep no state between calls; the three-sample picture
 * that sRGB2HSV writes has the layout imresize_rgb_s reads. Pitches count elements of the
 * pointer's type: bytes for uint8_t, samples for uint16_t. The edge functions step 2 << shift
 * bytes from sample to sample, which at shift 0 is the luma spacing of packed Y0 Cb Y1 Cr pairs.
 */
#include "redeye/picture_family.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace redeye {

void CropThumbImage_YCBYCR(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t referenceWidth,
                           int32_t /*ignored*/, uint8_t* canvas, int32_t offset[2], int32_t* scale) {
  // Both shapes hold 120000 pixels of 3 bytes, hence the 360000 bytes cleared to mid grey. A
  // square picture takes the wide shape.
  const int32_t cw = width >= height ? 400 : 300, ch = width >= height ? 300 : 400;
  std::memset(canvas, 128, 360000);
  // On this return the canvas is plain grey, and offset and scale are left unwritten.
  if (pixels == nullptr || width < 1 || height < 1) return;
  const int32_t w = std::min(cw, width), h = std::min(ch, height);
  // On each axis the crop origin or the canvas margin is zero. A 1000 x 200 picture gives px 300,
  // cx 0, py 0 and cy 50: cut at the sides, padded above and below.
  const int32_t px = (width - w) / 2, py = (height - h) / 2, cx = (cw - w) / 2, cy = (ch - h) / 2;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t column = px + x;
      const uint8_t* pair = pixels + int64_t{py + y} * pitch + int64_t{column >> 1} * 4;
      uint8_t* out = canvas + (int64_t{cy + y} * cw + cx + x) * 3;
      out[0] = pair[1], out[1] = pair[3], out[2] = pair[(column & 1) ? 2 : 0];
    }
  *scale = std::max((referenceWidth << 10) / width, 1);
  // Adding px - cx turns a canvas column into a picture column; scale, with 10 fraction bits,
  // takes that to reference units. With referenceWidth 500 and width 1000, scale is 512 and 300
  // becomes 150. Padding makes the offset negative.
  offset[0] = ((px - cx) * *scale) >> 10;
  offset[1] = ((py - cy) * *scale) >> 10;
}

void rgb2hsv(int32_t r, int32_t g, int32_t b, int32_t* h, int32_t* s, int32_t* v) {
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  *v = 100 * mx / 255;
  // Greys have no hue, and leaving here keeps d and mx from being zero divisors below.
  if (mx <= mn || mx < 1) {
    *h = 0, *s = 0;
    return;
  }
  *s = 100 * d / mx;
  // Ties go to red, then green. (200, 50, 100) gives 60 * -50 / 150 = -20, which wraps to 340.
  const int32_t hue = r == mx ? 60 * (g - b) / d : g == mx ? 60 * (b - r) / d + 120 : 60 * (r - g) / d + 240;
  *h = hue < 0 ? hue + 360 : hue;
}

void rgb2h(int32_t r, int32_t g, int32_t b, int32_t* h) {
  int32_t s, v;
  rgb2hsv(r, g, b, h, &s, &v);
}

void rgb2sv(int32_t r, int32_t g, int32_t b, int32_t* s, int32_t* v) {
  int32_t h;
  rgb2hsv(r, g, b, &h, s, v);
}

// Expects cb and cr already centred on zero, since no 128 is subtracted here. The weights are in
// 1/256: y 100, cb 0, cr 50 gives r 169, g 64, b 100.
void ycbcr2rgb(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b) {
  *r = std::clamp((256 * y + 358 * cr) >> 8, 0, 255);
  *g = std::clamp((256 * y - 183 * cr - 87 * cb) >> 8, 0, 255);
  *b = std::clamp((256 * y + 454 * cb) >> 8, 0, 255);
}

void sRGB2HSV(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch, uint16_t* dst, int32_t dstPitch) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = src + int64_t{y} * srcPitch + x * 3;
      int32_t h, s, v;
      rgb2hsv(p[0], p[1], p[2], &h, &s, &v);
      uint16_t* o = dst + int64_t{y} * dstPitch + x * 3;
      o[0] = uint16_t(h), o[1] = uint16_t(s), o[2] = uint16_t(v);
    }
}

int32_t imminus_gray(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, int32_t w, int32_t h) {
  // Unusable input answers 255, the largest mean difference two byte pictures can have, so it
  // reads as no match at all.
  if (a == nullptr || b == nullptr || w < 1 || h < 1 || w > aPitch || w > bPitch) return 255;
  int64_t sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) sum += std::abs(a[int64_t{y} * aPitch + x] - b[int64_t{y} * bPitch + x]);
  return int32_t(sum / (int64_t{w} * h));
}

namespace {

template <typename Sample>
void NearestResize(const Sample* src, int32_t sw, int32_t sh, int32_t srcPitch, Sample* dst, int32_t dw, int32_t dh,
                   int32_t dstPitch) {
  if (dw < 1 || dh < 1) return;
  // Multiplying before dividing keeps the steps even: 10 columns shrunk to 4 take columns 0, 2, 5
  // and 7. The row is divided out before srcPitch is applied, so it stays a whole row.
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x)
      dst[int64_t{y} * dstPitch + x] = src[int64_t{y} * sh / dh * srcPitch + int64_t{x} * sw / dw];
}

}  // namespace

void imresize(const uint8_t* src, int32_t sw, int32_t sh, int32_t srcPitch, uint8_t* dst, int32_t dw, int32_t dh,
              int32_t dstPitch) {
  NearestResize(src, sw, sh, srcPitch, dst, dw, dh, dstPitch);
}

void imresizes(const uint16_t* src, int32_t sw, int32_t sh, int32_t srcPitch, uint16_t* dst, int32_t dw, int32_t dh,
               int32_t dstPitch) {
  NearestResize(src, sw, sh, srcPitch, dst, dw, dh, dstPitch);
}

// Writes only the first of each pixel's three samples; the other two in dst keep their old values.
void imresize_rgb_s(const uint16_t* src, int32_t sw, int32_t sh, int32_t srcPitch, uint16_t* dst, int32_t dw,
                    int32_t dh, int32_t dstPitch) {
  if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x) {
      const int64_t sx = std::min<int64_t>(int64_t{x} * sw / dw, sw - 1),
                    sy = std::min<int64_t>(int64_t{y} * sh / dh, sh - 1);
      dst[int64_t{y} * dstPitch + x * 3] = src[sy * srcPitch + sx * 3];
    }
}

void laplace_ycbycr(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, int32_t shift, uint16_t* dst,
                    int32_t dstPitch) {
  // Clears whole rows, so dst must hold height * dstPitch samples. The copy below skips the outer
  // ring, which therefore stays zero.
  std::memset(dst, 0, size_t(std::max(height, 0)) * size_t(std::max(dstPitch, 0)) * sizeof(uint16_t));
  const int32_t step = 2 << shift;
  for (int32_t row = 1; row < height - 1; ++row)
    for (int32_t col = 1; col < width - 1; ++col)
      dst[int64_t{row} * dstPitch + col] = src[int64_t{row} * pitch + int64_t{col} * step];
}

namespace {

// The 3 x 3 Sobel responses at interior sample (x, y).
void Sobel(const uint8_t* src, int32_t pitch, int32_t step, int32_t x, int32_t y, int32_t* gx, int32_t* gy) {
  const auto at = [&](int32_t c, int32_t r) { return int32_t(src[int64_t{r} * pitch + int64_t{c} * step]); };
  *gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) - at(x - 1, y + 1);
  *gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) - at(x + 1, y - 1);
}

}  // namespace

// Only ones are written to mask, so the caller must clear it first. Each plane needs width *
// height entries without padding.
void sobel_dir(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, int32_t shift, uint8_t* mask,
               int32_t maskPitch, char direction, int32_t* planeX, int32_t* planeY) {
  const bool alongRow = direction == 'H' || direction == 'h';
  if (!alongRow && direction != 'V' && direction != 'v') return;
  if (width < 3 || height < 3) return;
  const int32_t step = 2 << shift;
  std::memset(planeX, 0, size_t(width) * size_t(height) * 4);
  std::memset(planeY, 0, size_t(width) * size_t(height) * 4);
  int64_t sum = 0;
  const int32_t* plane = alongRow ? planeX : planeY;
  for (int32_t y = 1; y < height - 1; ++y)
    for (int32_t x = 1; x < width - 1; ++x) {
      int32_t gx, gy;
      Sobel(src, pitch, step, x, y, &gx, &gy);
      planeX[y * width + x] = gx * gx / 8;
      planeY[y * width + x] = gy * gy / 8;
      sum += plane[y * width + x];
    }
  // Four times the mean response of the interior: a mean of 50 asks for more than 200.
  const int64_t threshold = 4 * sum / (int64_t{width - 2} * (height - 2));
  for (int32_t y = 1; y < height - 1; ++y)
    for (int32_t x = 1; x < width - 1; ++x) {
      const int32_t v = plane[y * width + x];
      const int32_t before = alongRow ? plane[y * width + x - 1] : plane[(y - 1) * width + x];
      const int32_t after = alongRow ? plane[y * width + x + 1] : plane[(y + 1) * width + x];
      // A peak is sought across the edge, along the row for H and down the column for V. Equal
      // neighbours both pass, and the zeroed plane border lets the outermost interior samples be
      // compared too.
      if (v > threshold && v >= before && v >= after) mask[int64_t{y} * maskPitch + x] = 1;
    }
}

void sobel_for_match(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, int32_t shift, uint8_t* mask,
                     int32_t maskPitch, int32_t useGiven, int32_t* threshold, uint8_t* magnitude,
                     int32_t magnitudePitch) {
  if (width < 1 || height < 1) return;
  for (int32_t y = 0; y < height; ++y) std::memset(magnitude + int64_t{y} * magnitudePitch, 0, size_t(width));
  if (width < 3 || height < 3) return;
  const int32_t step = 2 << shift;
  int64_t sum = 0;
  for (int32_t y = 1; y < height - 1; ++y)
    for (int32_t x = 1; x < width - 1; ++x) {
      int32_t gx, gy;
      Sobel(src, pitch, step, x, y, &gx, &gy);
      // Capped to fit the byte plane, so the mean below is one of capped values.
      const int32_t m = std::min(std::abs(gx) + std::abs(gy), 255);
      magnitude[int64_t{y} * magnitudePitch + x] = uint8_t(m);
      sum += m;
    }
  // Without useGiven, threshold is an output that receives the mean; otherwise it is only read.
  // The comparison below includes equality, so a flat picture with mean 0 gets its whole interior
  // marked.
  if (!useGiven) *threshold = int32_t(sum / (int64_t{width - 2} * (height - 2)));
  for (int32_t y = 1; y < height - 1; ++y)
    for (int32_t x = 1; x < width - 1; ++x)
      mask[int64_t{y} * maskPitch + x] = magnitude[int64_t{y} * magnitudePitch + x] >= *threshold ? 1 : 0;
}

}  // namespace redeye
