/*
 * Applies the two mosaic corrections directly to the pixels of a movable memory block. Both
 * functions lock the block through LockedDib and have DescribeDib check the header against the
 * block's size before the ZCE routines get a pointer into it. That pointer is valid only while the
 * lock is held, so the descriptor must not outlive the LockedDib.
 */
#include "app/intake/filetypes/quv_function.h"

#include "app/shared/movable_memory.h"
#include "app/shell/settings/setting.h"
#include "app/stitchui/enhance/image_enhancement.h"
#include "platform/mac/movable_handle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kExposurePoolBytes = 0x100000;

// Copies the field out, so the header needs no particular alignment.
template <typename T>
T ReadField(const char* header, std::size_t offset) {
  T value;
  std::memcpy(&value, header + offset, sizeof value);
  return value;
}

// The descriptor of a locked packed DIB (40-byte header in host order, pixels right after it);
// false when the header's size does not fit the block.
bool DescribeDib(char* dib, std::size_t blockBytes, ZceImage& image) {
  if (!dib || blockBytes < kInfoHeaderBytes) return false;
  const int32_t width = ReadField<int32_t>(dib, 4);
  const int32_t height = ReadField<int32_t>(dib, 8);
  const uint16_t bits = ReadField<uint16_t>(dib, 14);
  // INT32_MIN is refused because its magnitude, 2147483648, does not fit the descriptor's 32-bit
  // height.
  if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32) return false;
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
  // For 5 x 2 pixels of 24 bits the stride is 16, so the block needs at least 40 + 32 = 72 bytes.
  // Testing the stride first also keeps the product within 64 bits.
  if (stride > INT32_MAX || stride * rows > int64_t(blockBytes - kInfoHeaderBytes)) return false;
  image = ZceImage{};
  image.width = width;
  image.height = static_cast<int32_t>(rows);
  image.format = bits == 24 ? kZceFormatBgr24 : kZceFormatGray8;
  image.stride = static_cast<int32_t>(stride);
  image.firstRow = reinterpret_cast<uint8_t*>(dib + kInfoHeaderBytes);
  return true;
}

// Holds a DIB locked for the scope.
class LockedDib {
 public:
  explicit LockedDib(DIBHandle dib) : dib_(dib), data_(MemLock(dib)) {}
  // Unlocks only what was locked, so each successful lock is paired with one unlock.
  ~LockedDib() {
    if (data_) MemUnlock(dib_);
  }
  LockedDib(const LockedDib&) = delete;
  LockedDib& operator=(const LockedDib&) = delete;
  bool Describe(ZceImage& image) const {
    return data_ && DescribeDib(data_, platform::mac::GetHandleSize(dib_), image);
  }

 private:
  DIBHandle dib_;
  char* data_;
};

}  // namespace

namespace QUVFUNCTION {

long AutoExpoSual(DIBHandle dib) {
  // Owns the pool's memory until the function returns, and so beyond MMemMgrDestroy at the end.
  const std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(kExposurePoolBytes), &std::free);
  const MHandle pool = MMemMgrCreate(buffer.get(), kExposurePoolBytes);
  if (!pool) return 0;
  {
    // The inner scope unlocks the DIB before the pool is destroyed.
    const LockedDib locked(dib);
    ZceImage image;
    ZceExpState* state = nullptr;
    if (locked.Describe(image) && ZCE_EXP_Init(pool, &state) == kZceOk) {
      ZCE_PreExpEffectImage(pool, state, &image);
      // The correction runs only after a successful analysis; the state is released in either
      // case.
      if (ZCE_Analysis(pool, state) == kZceOk) ZCE_RunExpEffectImage(pool, state, &image);
      ZCE_EXP_Uninit(pool, state);
    }
  }
  MMemMgrDestroy(pool);
  return 0;
}

// Works without a memory pool, unlike AutoExpoSual, and reads the level from the settings at each
// call.
long Sharpness(DIBHandle dib) {
  const LockedDib locked(dib);
  ZceImage image;
  if (!locked.Describe(image)) return 0;
  return ZCE_RunSharpnessEffectImage(nullptr, 0, static_cast<int>(g_setting.GetSharpnessValue()), &image) == kZceOk ? 1
                                                                                                                    : 0;
}

}  // namespace QUVFUNCTION
