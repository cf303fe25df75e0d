/*
 * Turns points of a picture into rows of feature values. FromBgr converts pixels to the packed
 * form, Record lends them to the engine without a copy, and AddPoint samples luma and Cr around a
 * point, then appends one value per feature for each window that passes both gates.
 */
#include "eye_samples.h"

#include "facepicture/full_range_yuyv.h"
#include "redeye/eye_cascade.h"
#include "redeye/image_layer.h"

namespace eyetrain {

using namespace redeye;

// The record points into bytes, so the picture must outlive it and bytes must not be reallocated
// meanwhile.
EngineOffscreen Picture::Record() const {
  return EngineOffscreen{width, height, 13, pitch, const_cast<uint8_t*>(bytes.data()), 0, 0, nullptr, 0, 0, 0};
}

Picture FromBgr(const uint8_t* bgr, int32_t width, int32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.bytes = facepicture::BgrToFullRangeYuyv(bgr, width, height, int64_t{width} * 3, p.pitch);
  return p;
}

int32_t SampleTable::AddPoint(const Picture& picture, int32_t x, int32_t y, int32_t radius) {
  const EngineOffscreen record = picture.Record();
  const EyeSampleGeometry g = GetEyeSampleGeometry(radius);
  const int32_t side = g.side;
  std::vector<uint8_t> luma(size_t(side) * side), cr(size_t(side) * side);
  std::vector<uint32_t> lumaJ(luma.size()), crJ(luma.size()), lumaSq(256), crSq(256);
  int32_t sides[10];
  const int32_t windows = GetEyeWindowSides(g, sides);
  int32_t added = 0;
  for (int32_t k = 0; k < 6; ++k) {
    // Only orientations 0 and 4 resample the pixels; the rest rebuild the integrals from those
    // same samples, so k has to run in order.
    if (k == 0 || k == 4) {
      Downsample_Y_Cr(&record, kRedEyeYcbycr, x, y, side * g.step, nDirection[k], luma.data(), cr.data(), side, g.step);
      IntegralSquareTwoImage_Fast(luma.data(), side, side, lumaSq.data());
      IntegralSquareTwoImage_Fast(cr.data(), side, side, crSq.data());
    }
    IntegralTwoImage_Fast(luma.data(), side, side, lumaJ.data(), k == 0 || k == 4 ? 0 : nDirection[k % 4]);
    IntegralTwoImage_Fast(cr.data(), side, side, crJ.data(), k == 0 || k == 4 ? 0 : nDirection[k % 4]);
    for (int32_t i = 0; i < windows; ++i) {
      // Centres the window, b being its last index: side 25 and w 11 give a = 7 and b = 17.
      const int32_t w = sides[i], a = (side - w) / 2, b = (side + w) / 2 - 1;
      int32_t dY, dCr;
      // Both gates come before the first push_back, so a rejected window never leaves a partial
      // row.
      if (!EyeWindowGate(lumaJ.data(), side, a, b, lumaSq[w / 2], 0, &dY)) continue;
      if (!EyeWindowGate(crJ.data(), side, a, b, crSq[w / 2], 2, &dCr)) continue;
      dY &= 0x03FFFFFF;
      dCr &= 0x03FFFFFF;
      // Fixed point with 8 fraction bits: w = 36 gives 384, which is 1.5 times the base window.
      const int32_t scale = w * 256 / 24;
      for (const Feature& f : features_) {
        const bool isLuma = f.channel == 0;
        const int32_t v = CalHaarFeatures(isLuma ? lumaJ.data() : crJ.data(), side, side, f.kind, f.x * scale + a * 256,
                                          f.y * scale + a * 256, f.width * scale, f.height * scale);
        values_.push_back(v / (isLuma ? dY : dCr));
      }
      ++added;
    }
  }
  return added;
}

}  // namespace eyetrain
