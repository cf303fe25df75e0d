/*
 * Lays out images with header and pixels in one block, taken from a work area or straight from a
 * pool, and copies or thresholds their pixels. Shape and row step are settled before any memory is
 * requested. Images made through a work area depend on that area's lifetime, while pool images go
 * back through zfReleasePoolImage with the pool they came from.
 */
#include "tracking/work_image.h"

#include <cstring>

#include "mmem/zf_cv_alloc.h"

namespace {

// Rows round up to 4 bytes: 5 pixels of 3 channels at 8 bits are 15 bytes and step 16.
int64_t RowStep(int32_t width, uint32_t depth, int32_t channels) {
  const int64_t bits = int64_t{width} * channels * (depth & ~kWorkDepthSigned);
  return ((bits / 8) + 3) & ~int64_t{3};
}

constexpr int64_t kImageHeaderBytes = (sizeof(WorkImage) + 7) & ~size_t{7};

// Zero width or height is accepted and gives an image without pixel bytes.
bool ValidShape(int32_t width, int32_t height, uint32_t depth, int32_t channels) {
  const uint32_t bits = depth & ~kWorkDepthSigned;
  return width >= 0 && height >= 0 && channels >= 1 && (bits == 8 || bits == 16 || bits == 32 || bits == 64);
}

// Keeps the next arena allocation 8-aligned, so 64-bit samples are read aligned.
void AlignArena(WorkArea* area) {
  // used is a multiple of 4, so one 4-byte filler is enough. With less than 4 bytes left, the
  // filler would come from the pool and its pointer would be lost.
  if (area && area->used % 8 != 0 && area->capacity - area->used >= 4) zfAllocMem(4, area);
}

WorkImage* MakeHeader(uint8_t* memory, int32_t width, int32_t height, uint32_t depth, int32_t channels) {
  auto* image = reinterpret_cast<WorkImage*>(memory);
  image->headerSize = static_cast<int32_t>(sizeof(WorkImage));
  image->width = width;
  image->height = height;
  image->depth = depth;
  image->channels = channels;
  image->rowStep = static_cast<int32_t>(RowStep(width, depth, channels));
  image->pixels = nullptr;
  return image;
}

}  // namespace

extern "C" {

// A 10 x 3 image of one 8-bit channel has 12-byte rows, so 36 pixel bytes, which round up to 40
// behind the header.
int64_t zfWorkImageBytes(int32_t width, int32_t height, uint32_t depth, int32_t channels) {
  if (!ValidShape(width, height, depth, channels)) return -1;
  return (kImageHeaderBytes + RowStep(width, depth, channels) * height + 7) & ~int64_t{7};
}

WorkImage* zfCreateImage(WorkArea* area, int32_t width, int32_t height, uint32_t depth, int32_t channels) {
  const int64_t bytes = zfWorkImageBytes(width, height, depth, channels);
  // The arena counts in int32_t, so a larger image is refused before the size is narrowed.
  if (bytes < 0 || bytes > int64_t{0x7FFFFFFF}) return nullptr;
  AlignArena(area);
  uint8_t* memory = zfAllocMem(static_cast<uint32_t>(bytes), area);
  if (!memory) return nullptr;
  WorkImage* image = MakeHeader(memory, width, height, depth, channels);
  image->pixels = memory + kImageHeaderBytes;
  return image;
}

// The pixels pointer stays null until the caller sets it, but the row step is already fixed and
// must fit its 32-bit field.
WorkImage* zfCreateImageHeader(WorkArea* area, int32_t width, int32_t height, uint32_t depth, int32_t channels) {
  if (!ValidShape(width, height, depth, channels) || RowStep(width, depth, channels) > 0x7FFFFFFF) return nullptr;
  AlignArena(area);
  uint8_t* memory = zfAllocMem(static_cast<uint32_t>(kImageHeaderBytes), area);
  return memory ? MakeHeader(memory, width, height, depth, channels) : nullptr;
}

WorkImage* zfCreatePoolImage(MHandle pool, int32_t width, int32_t height, uint32_t depth) {
  if (!ValidShape(width, height, depth, 1)) return nullptr;
  const int64_t rowStep = RowStep(width, depth, 1);
  // The header is padded to a multiple of 32, so the pixels keep the block's own alignment up to
  // 32 bytes.
  const size_t header = (sizeof(WorkImage) + 31) & ~size_t{31};
  auto* block = static_cast<uint8_t*>(zf_cvAlloc(pool, header + size_t(rowStep) * size_t(height)));
  if (!block) return nullptr;
  WorkImage* image = MakeHeader(block, width, height, depth, 1);
  image->pixels = block + header;
  std::memset(image->pixels, 0, size_t(rowStep) * size_t(height));
  return image;
}

void zfReleasePoolImage(MHandle pool, WorkImage** image) {
  if (!image || !*image) return;
  void* block = *image;
  zf_cvFree(pool, &block);
  *image = nullptr;
}

WorkImage* fpzf_zfGetImageROI(const WorkImage* source, ZfRect rect, WorkArea* area) {
  // Right and bottom are inclusive: left 2 and right 5 give 4 columns, and right may be at most
  // width - 1.
  if (!source || rect.left < 0 || rect.top < 0 || rect.right < rect.left || rect.bottom < rect.top ||
      rect.right >= source->width || rect.bottom >= source->height)
    return nullptr;
  const int32_t width = rect.right - rect.left + 1;
  const int32_t height = rect.bottom - rect.top + 1;
  WorkImage* copy = zfCreateImage(area, width, height, source->depth, source->channels);
  if (!copy) return nullptr;
  const int64_t pixelBytes = int64_t{(source->depth & ~kWorkDepthSigned) / 8} * source->channels;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* from = source->pixels + int64_t{rect.top + row} * source->rowStep + pixelBytes * rect.left;
    std::memcpy(copy->pixels + int64_t{row} * copy->rowStep, from, static_cast<size_t>(pixelBytes * width));
  }
  return copy;
}

void fpzf_zfThreshold(const WorkImage* source, WorkImage* destination, int32_t threshold, uint8_t mask) {
  if (!source || !destination || destination->width < source->width || destination->height < source->height) return;
  for (int32_t row = 0; row < source->height; ++row) {
    const uint8_t* from = source->pixels + int64_t{row} * source->rowStep;
    uint8_t* to = destination->pixels + int64_t{row} * destination->rowStep;
    // With a threshold of 0 to 255, a brighter pixel makes the difference negative and the shift
    // gives -1, which keeps the whole mask. At threshold 100, pixel 101 gives mask and pixel 100
    // gives 0.
    for (int32_t col = 0; col < source->width; ++col)
      to[col] = static_cast<uint8_t>(((threshold - from[col]) >> 8) & mask);
  }
}

}  // extern "C"
