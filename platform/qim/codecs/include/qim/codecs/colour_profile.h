// Embedded ICC colour profiles: pictures are sRGB once opened, so pixels decoded in another
// colour space are converted through their profile (Little CMS 2).
#pragma once

#include <cstddef>
#include <cstdint>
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

// Warns that the profile of `fileName` cannot be used, once per file name in the process:
// thumbnails and full opens of one photo say it once.
void TellUnusableProfileOnce(std::string_view fileName);

}  // namespace qim::codecs
