/*
 * Runs a decoded photo through the red-eye engine and brings the result back. FixPhoto converts
 * the pixels to a packed buffer, keeps a copy of it, lets the engine detect and recolour eyes in
 * the buffer, and hands both versions to WriteBackChangedPairs. Comparing them confines the lossy
 * colour conversion to pairs the engine touched.
 */
#include "redeye_fix.h"

#include <chrono>
#include <cstring>

#include "facepicture/full_range_yuyv.h"
#include "redeye/correction.h"
#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"
#include "redeye/picture_family.h"

namespace redeyefix {

namespace {

constexpr uint32_t kWorkBytes = 1u << 20;
constexpr int32_t kMostEyes = 200;

void ToBgr(qim::codecs::DecodedImage& photo) {
  if (photo.bitsPerPixel != 8) return;
  qim::codecs::PixelBytes bgr(photo.pixels.size() * 3);
  // Each grey value is repeated in all three channels, so the picture looks the same at three
  // times the size.
  for (size_t i = 0; i < photo.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = photo.pixels[i];
  photo.pixels.swap(bgr);
  photo.bitsPerPixel = 24;
}

// Writes the pixels of every pair that differs from the original back as B, G, R.
void WriteBackChangedPairs(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int32_t pitch,
                           qim::codecs::DecodedImage& photo) {
  for (int32_t y = 0; y < photo.height; ++y)
    for (int32_t x = 0; x < photo.width; x += 2) {
      const size_t at = size_t(y) * pitch + size_t(x) * 2;
      if (std::memcmp(&before[at], &after[at], 4) == 0) continue;
      const uint8_t* pair = &after[at];
      // Both pixels share the chroma bytes pair[1] and pair[3], so a change there alters both.
      // With an odd width the last pair holds just one photo pixel, and the check on x + k skips
      // the other.
      for (int32_t k = 0; k < 2 && x + k < photo.width; ++k) {
        int32_t r, g, b;
        redeye::ycbcr2rgb(pair[2 * k], pair[1] - 128, pair[3] - 128, &r, &g, &b);
        uint8_t* p = &photo.pixels[(size_t(y) * photo.width + x + k) * 3];
        p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
      }
    }
}

}  // namespace

FixResult FixPhoto(qim::codecs::DecodedImage& photo, const std::vector<redeye::RedEyeFaceRect>& faces,
                   bool detectOnly) {
  FixResult out;
  const auto start = std::chrono::steady_clock::now();
  qim::codecs::DecodedImage colour;
  const bool grey = photo.bitsPerPixel == 8;
  // The conversion works on a copy, so the caller's grey photo keeps its format unless a
  // correction lands.
  if (grey) {
    colour = photo;
    ToBgr(colour);
  }
  qim::codecs::DecodedImage& bgr = grey ? colour : photo;
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv =
      facepicture::BgrToFullRangeYuyv(bgr.pixels.data(), bgr.width, bgr.height, int64_t{bgr.width} * 3, pitch);
  // Taken before the engine runs, since the record below points into yuyv and corrections change
  // it.
  const std::vector<uint8_t> original = yuyv;
  const EngineOffscreen picture{bgr.width, bgr.height, 13, pitch, yuyv.data(), 0, 0, nullptr, 0, 0, 0};
  std::vector<uint8_t> work(kWorkBytes);
  std::vector<redeye::RedEyeInfo> eyes(kMostEyes);
  const int32_t found =
      faces.empty()
          ? redeye::ZRER_AutoDetect_EX(&picture, work.data(), kWorkBytes, eyes.data(), kMostEyes, nullptr, nullptr)
          : redeye::ZRER_AutoDetect_Face(&picture, work.data(), kWorkBytes, eyes.data(), kMostEyes, nullptr, nullptr,
                                         faces.data(), int32_t(faces.size()), 2);
  // Negative answers are errors; zero is a normal result with no eyes. This return leaves seconds
  // at 0.
  if (found < 0) {
    out.error = found;
    out.message = "the red-eye engine answered " + std::to_string(found);
    return out;
  }
  eyes.resize(size_t(found));
  out.eyes = eyes;
  if (!detectOnly && found > 0) {
    // Detection has finished with the work buffer, so it is set up again as the pool for the
    // corrections.
    redeye::MemPoolInit(work.data(), kWorkBytes);
    for (const redeye::RedEyeInfo& eye : eyes)
      if (redeye::FixRedeye(work.data(), &picture, redeye::kRedEyeYcbycr, eye.x, eye.y, eye.radius,
                            (eye.levels >> 8) & 0xFF, eye.levels & 0xFF, eye.strength, eye.radiusPercent) == 0)
        ++out.corrected;
    redeye::MemPoolUninit(work.data());
    if (yuyv != original) {
      WriteBackChangedPairs(original, yuyv, pitch, bgr);
      // Only a real change turns the caller's 8-bit photo into a 24-bit one.
      if (grey) photo = std::move(colour);
    }
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace redeyefix
