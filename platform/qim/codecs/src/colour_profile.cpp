#include "qim/codecs/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "qim/pc/row_bands.h"
#include "qlog/log.h"

namespace qim::codecs {
namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Little CMS reports a damaged profile through its log handler; the caller tells the person
// once, by file name, so the library's own words are dropped.
void DropLibraryMessage(cmsContext, cmsUInt32Number, const char*) {}

cmsContext Context() {
  static const cmsContext context = [] {
    cmsContext made = cmsCreateContext(nullptr, nullptr);
    if (made) cmsSetLogErrorHandlerTHR(made, DropLibraryMessage);
    return made;
  }();
  return context;
}

// Grey with the sRGB tone curve and white point: what grey pixels are shown as.
cmsHPROFILE CreateSrgbGrey(cmsContext context) {
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(context, 4, srgbCurve);
  if (!curve) return nullptr;
  cmsHPROFILE grey = cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return grey;
}

// True when the transform moves no channel ramp, grey level or point of a coarse cube by more
// than one level: an sRGB profile, whatever its name or form (their colorants differ in the
// last digits), then leaves the photo's bytes alone instead of adding rounding.
bool MovesNoSampleVisibly(cmsHTRANSFORM transform, int32_t bytesPerPixel) {
  std::vector<uint8_t> samples;
  if (bytesPerPixel == 1) {
    for (int v = 0; v < 256; ++v) samples.push_back(uint8_t(v));
  } else {
    for (int v = 0; v < 256; ++v) {
      const uint8_t u = uint8_t(v);
      samples.insert(samples.end(), {u, 0, 0, 0, u, 0, 0, 0, u, u, u, u});
    }
    for (int b = 0; b < 256; b += 17)
      for (int g = 0; g < 256; g += 17)
        for (int r = 0; r < 256; r += 17) samples.insert(samples.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
  }
  std::vector<uint8_t> converted(samples.size());
  cmsDoTransform(transform, samples.data(), converted.data(), cmsUInt32Number(samples.size() / bytesPerPixel));
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(int(converted[i]) - int(samples[i])) > 1) return false;
  return true;
}

// Rows are independent: bands of them go to the cores. Small pictures (thumbnails) stay on
// the caller's thread, where starting threads would cost more than the work.
void TransformRows(cmsHTRANSFORM transform, const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride,
                   int32_t width, int32_t height) {
  constexpr int64_t kPixelsABand = int64_t{1} << 18;
  pc::ForRowBands(0, height - 1, int64_t{width} * height, kPixelsABand, [&](int32_t first, int32_t last) {
    for (int32_t y = first; y <= last; ++y)
      cmsDoTransform(transform, in + y * inStride, out + y * outStride, cmsUInt32Number(width));
  });
}

}  // namespace

ProfileConversion ConvertToSrgb(const std::vector<uint8_t>& iccProfile, uint8_t* pixels, int32_t width, int32_t height,
                                ptrdiff_t stride, int32_t bitsPerPixel) {
  if (iccProfile.empty() || !pixels || width <= 0 || height <= 0) return ProfileConversion::kUnchanged;
  if (bitsPerPixel != 24 && bitsPerPixel != 8) return ProfileConversion::kUnchanged;
  const cmsContext context = Context();
  if (!context) return ProfileConversion::kUnusable;
  const Profile source(cmsOpenProfileFromMemTHR(context, iccProfile.data(), cmsUInt32Number(iccProfile.size())));
  if (!source) return ProfileConversion::kUnusable;
  const bool rgb = bitsPerPixel == 24;
  if (cmsGetColorSpace(source.get()) != (rgb ? cmsSigRgbData : cmsSigGrayData)) return ProfileConversion::kUnchanged;
  const Profile target(rgb ? cmsCreate_sRGBProfileTHR(context) : CreateSrgbGrey(context));
  if (!target) return ProfileConversion::kUnusable;
  const cmsUInt32Number format = rgb ? TYPE_BGR_8 : TYPE_GRAY_8;
  // No one-pixel cache: the transform is shared by the threads converting the rows.
  const Transform transform(
      cmsCreateTransformTHR(context, source.get(), format, target.get(), format, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!transform) return ProfileConversion::kUnusable;
  if (MovesNoSampleVisibly(transform.get(), bitsPerPixel / 8)) return ProfileConversion::kUnchanged;
  TransformRows(transform.get(), pixels, stride, pixels, stride, width, height);
  return ProfileConversion::kConverted;
}

CmykToSrgb::CmykToSrgb(const std::vector<uint8_t>& iccProfile, bool inverted) {
  const cmsContext context = Context();
  if (iccProfile.empty() || !context) return;
  const Profile source(cmsOpenProfileFromMemTHR(context, iccProfile.data(), cmsUInt32Number(iccProfile.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return;
  const Profile target(cmsCreate_sRGBProfileTHR(context));
  if (!target) return;
  // No one-pixel cache: the transform is shared by the threads converting the rows.
  Transform transform(cmsCreateTransformTHR(context, source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                            target.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (transform) transform_ = std::move(transform);
}

void CmykToSrgb::Convert(const uint8_t* cmyk, ptrdiff_t cmykStride, uint8_t* bgr, ptrdiff_t bgrStride, int32_t width,
                         int32_t height) const {
  TransformRows(transform_.get(), cmyk, cmykStride, bgr, bgrStride, width, height);
}

void TellUnusableProfileOnce(std::string_view fileName) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> told;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!told.emplace(fileName).second) return;
  }
  qlog::Warning("%.*s: its colour profile cannot be read; the colours are shown as stored", int(fileName.size()),
                fileName.data());
}

}  // namespace qim::codecs
