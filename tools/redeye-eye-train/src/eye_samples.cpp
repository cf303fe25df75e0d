#include "eye_samples.h"

#include "facepicture/full_range_yuyv.h"
#include "redeye/eye_cascade.h"
#include "redeye/image_layer.h"

namespace eyetrain {

using namespace redeye;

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

namespace {

// Mean and deviation x 256 of the centred w x w window with the validator's gates.
bool Gate(const std::vector<uint32_t>& J, int32_t side, int32_t a, int32_t b, uint32_t squares, uint32_t low,
          uint32_t high, int32_t minimum, int32_t* deviation) {
  const auto at = [&](int32_t r, int32_t c) { return J[size_t(r) * side + c]; };
  const uint64_t s = at(b, b) - at(a - 1, b) - at(b, a - 1) + at(a - 1, a - 1);
  const uint64_t w = uint64_t(b - a + 1), area = w * w;
  const uint64_t mean = s * 256 / area;
  if (mean < low || mean > high) return false;
  const uint64_t variance = area * squares - s * s;
  const uint32_t root = RER_MSRoot_Int64(uint32_t(variance), uint32_t(variance >> 32));
  *deviation = int32_t((uint64_t(root) * 256 + area / 2) / area);
  return *deviation > minimum;
}

}  // namespace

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
    if (k == 0 || k == 4) {
      Downsample_Y_Cr(&record, kRedEyeYcbycr, x, y, side * g.step, nDirection[k], luma.data(), cr.data(), side, g.step);
      IntegralSquareTwoImage_Fast(luma.data(), side, side, lumaSq.data());
      IntegralSquareTwoImage_Fast(cr.data(), side, side, crSq.data());
    }
    IntegralTwoImage_Fast(luma.data(), side, side, lumaJ.data(), k == 0 || k == 4 ? 0 : nDirection[k % 4]);
    IntegralTwoImage_Fast(cr.data(), side, side, crJ.data(), k == 0 || k == 4 ? 0 : nDirection[k % 4]);
    for (int32_t i = 0; i < windows; ++i) {
      const int32_t w = sides[i], a = (side - w) / 2, b = (side + w) / 2 - 1;
      int32_t dY, dCr;
      if (!Gate(lumaJ, side, a, b, lumaSq[w / 2], 10210, 60629, 1971, &dY)) continue;
      if (!Gate(crJ, side, a, b, crSq[w / 2], 32479, 44822, 439, &dCr)) continue;
      dY &= 0x03FFFFFF;
      dCr &= 0x03FFFFFF;
      const int32_t scale = w * 256 / 24;
      for (const Feature& f : features_) {
        const bool isLuma = f.channel == 0;
        const int32_t v = CalHaarFeatures(isLuma ? lumaJ.data() : crJ.data(), side, side, f.kind,
                                          f.x * scale + a * 256, f.y * scale + a * 256, f.width * scale,
                                          f.height * scale);
        values_.push_back(v / (isLuma ? dY : dCr));
      }
      ++added;
    }
  }
  return added;
}

}  // namespace eyetrain
