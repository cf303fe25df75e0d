// Photos in other colour spaces for the colour-profile tests: profiles from Ghostscript's
// package, embedded by ImageMagick or put into a JPEG's markers here.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace colour_photos {

inline const std::string kProfiles = "/usr/share/color/icc/ghostscript/";
inline const std::string kAdobeRgb = kProfiles + "a98.icc";
inline const std::string kSrgb = kProfiles + "srgb.icc";

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Runs ImageMagick's convert with an argument vector; true when it succeeded.
inline bool Convert(const std::vector<std::string>& arguments) {
  std::vector<char*> argv = {const_cast<char*>(QUILLORA_CONVERT)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, QUILLORA_CONVERT, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An sRGB photo turned into Adobe RGB (1998) with that profile embedded, as such cameras write.
inline bool MakeAdobeRgbCopy(const std::string& photo, const std::string& copy) {
  return Convert({photo, "-profile", kSrgb, "-profile", kAdobeRgb, "-quality", "100", copy});
}

// The JPEG with the profile inserted after its start marker in APP2 "ICC_PROFILE" parts of at
// most `partSize` bytes, written in the order of `order` (part numbers from 1; all in order
// when empty). The entropy-coded data stay as they were.
inline std::vector<uint8_t> WithIccMarkers(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& profile,
                                           size_t partSize, std::vector<int> order = {}) {
  const int count = int((profile.size() + partSize - 1) / partSize);
  if (order.empty())
    for (int n = 1; n <= count; ++n) order.push_back(n);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  for (const int number : order) {
    const size_t from = size_t(number - 1) * partSize, size = std::min(partSize, profile.size() - from);
    const size_t length = 2 + 14 + size;
    out.insert(out.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)});
    const char tag[] = "ICC_PROFILE";
    out.insert(out.end(), tag, tag + sizeof tag);
    out.insert(out.end(), {uint8_t(number), uint8_t(count)});
    out.insert(out.end(), profile.begin() + long(from), profile.begin() + long(from + size));
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Mean HSL saturation of 24-bit B,G,R pixels, 0 to 1.
inline double MeanSaturation(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t stride) {
  double sum = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = pixels + y * stride;
    for (int32_t x = 0; x < width; ++x, p += 3) {
      const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
      const double lightness = (high + low) / 510.0, chroma = (high - low) / 255.0;
      if (chroma > 0) sum += chroma / (1 - std::abs(2 * lightness - 1));
    }
  }
  return sum / (double(width) * height);
}

}  // namespace colour_photos
