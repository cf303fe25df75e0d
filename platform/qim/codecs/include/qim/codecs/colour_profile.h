// Embedded ICC colour profiles: pictures are sRGB once opened, so pixels decoded in another
// colour space are converted through their profile (Little CMS 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qim::codecs {

enum class ProfileConversion {
  kUnchanged,  // no profile, an sRGB one, or one of another kind of pixels (CMYK on RGB rows)
  kConverted,
  kUnusable,  // damaged or unreadable: the pixels stay as decoded
};

// Converts rows of 24-bit B,G,R (RGB profile) or 8-bit grey (grey profile) pixels from the
// profile's colour space to sRGB in place, the rows spread over the cores. A profile that moves
// no sampled colour by more than a level (sRGB under any name) leaves every byte as it was.
ProfileConversion ConvertToSrgb(const std::vector<uint8_t>& iccProfile, uint8_t* pixels, int32_t width, int32_t height,
                                ptrdiff_t stride, int32_t bitsPerPixel);

// Turns CMYK rows as a JPEG reader gives them (4 bytes a pixel, stored inverted in Adobe's
// files) into 24-bit B,G,R sRGB rows through the file's own CMYK profile.
class CmykToSrgb {
 public:
  // False (use no profile) when the profile is missing, unreadable or not a CMYK one.
  CmykToSrgb(const std::vector<uint8_t>& iccProfile, bool inverted);
  explicit operator bool() const { return transform_ != nullptr; }
  // Converts `height` rows, spread over the cores.
  void Convert(const uint8_t* cmyk, ptrdiff_t cmykStride, uint8_t* bgr, ptrdiff_t bgrStride, int32_t width,
               int32_t height) const;

 private:
  std::shared_ptr<void> transform_;  // the library's transform
};

// Warns that the profile of `fileName` cannot be used, once per file name in the process:
// thumbnails and full opens of one photo say it once.
void TellUnusableProfileOnce(std::string_view fileName);

}  // namespace qim::codecs
