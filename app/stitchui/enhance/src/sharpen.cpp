// Unsharp-mask sharpening of the luminance of three-byte pixels.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "pixel_region.h"

namespace {

constexpr int32_t kBorder = 2;  // rows and columns on each side the 5-tap kernel cannot reach

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using HeapBuffer = std::unique_ptr<T[], FreeDeleter>;

// The elements are uninitialised, and a failed malloc shows as an empty pointer for the caller to
// test.
template <typename T>
HeapBuffer<T> AllocateBuffer(std::size_t count) {
  return HeapBuffer<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// Binomial 1 4 6 4 1 over columns 2..width-3 of one luminance row.
void BlurRow(const uint8_t* luma, int32_t width, uint16_t* out) {
  // The weights add up to 16, hence the shift by 4. The two outer columns on each side of `out`
  // are not written and must not be read.
  for (int32_t x = kBorder; x < width - kBorder; ++x)
    out[x] = static_cast<uint16_t>((luma[x - 2] + 4 * luma[x - 1] + 6 * luma[x] + 4 * luma[x + 1] + luma[x + 2]) >> 4);
}

inline uint8_t Clamp255(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

// Works in place. Level 0 and images too small for the 5 x 5 kernel count as success and stay
// unchanged.
int ZCE_FixUnsharpMaskFilter(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t level) {
  if (level == 0 || !pixels || width < 5 || height < 5) return kZceOk;
  // The least difference that counts shrinks with the level: level 10 gives 4, level 50 gives 2
  // and level 100 gives 0.
  const int32_t threshold = 4 - (4 * level) / 100;
  const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Luminance is copied for the whole image first, because the loop below overwrites pixels whose
  // old values later rows still need.
  HeapBuffer<uint8_t> luma = AllocateBuffer<uint8_t>(plane);
  // Holds the last five blurred rows, row y in slot y % 5.
  HeapBuffer<uint16_t> ring = AllocateBuffer<uint16_t>(static_cast<std::size_t>(width) * 5);
  if (!luma || !ring) return kZceNoMemory;

  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = pixels + int64_t{y} * stride;
    uint8_t* out = luma.get() + static_cast<std::size_t>(y) * width;
    // The weights add up to 1024, so white stays 255 after the shift.
    for (int32_t x = 0; x < width; ++x, p += 3)
      out[x] = static_cast<uint8_t>((117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10);
  }
  auto lumaRow = [&](int32_t y) { return luma.get() + static_cast<std::size_t>(y) * width; };
  auto ringRow = [&](int32_t y) { return ring.get() + static_cast<std::size_t>(y % 5) * width; };
  // Rows 0 to 3 are blurred ahead. Each pass below then adds row y + 2 over the slot of row y - 3,
  // which is no longer needed.
  for (int32_t y = 0; y < 4; ++y) BlurRow(lumaRow(y), width, ringRow(y));

  const int32_t strength = level * 10;
  for (int32_t y = kBorder; y < height - kBorder; ++y) {
    BlurRow(lumaRow(y + 2), width, ringRow(y + 2));
    const uint16_t *r0 = ringRow(y - 2), *r1 = ringRow(y - 1), *r2 = ringRow(y), *r3 = ringRow(y + 1),
                   *r4 = ringRow(y + 2);
    const uint8_t* centre = lumaRow(y);
    uint8_t* p = pixels + int64_t{y} * stride + 3 * kBorder;
    for (int32_t x = kBorder; x < width - kBorder; ++x, p += 3) {
      const int32_t blur = (r0[x] + 4 * r1[x] + 6 * r2[x] + 4 * r3[x] + r4[x]) >> 4;
      const int32_t d = centre[x] - blur;
      if (std::abs(d) <= threshold) continue;
      // At level 10 the strength is 100, so a difference of 20 adds 2000 >> 8 = 7.
      const int32_t add = (d * strength) >> 8;
      // Adding the same amount to the three channels moves the brightness and keeps their
      // differences, except where one is clamped.
      p[0] = Clamp255(p[0] + add);
      p[1] = Clamp255(p[1] + add);
      p[2] = Clamp255(p[2] + add);
    }
  }
  return kZceOk;
}

int ZCE_RunSharpnessEffectImage(MHandle, int, int level, ZceImage* image) {
  zce::PixelRegion region;
  // Three bytes a pixel only: other rows are shorter than the filter would read.
  if (!zce::MakeRegion(image, region) || region.format != kZceFormatBgr24) return kZceBadArgument;
  return ZCE_FixUnsharpMaskFilter(region.firstRow, region.width, region.height, region.stride, level);
}
