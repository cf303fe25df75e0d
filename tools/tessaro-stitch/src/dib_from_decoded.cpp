/*
 * Builds packed 24-bit DIBs, a header followed directly by the pixel rows, in memory obtained
 * through the caller's callbacks. StartPackedDib allocates and locks the block, writes the header
 * and returns the address of the top row with a negative stride. MakePackedDib checks a decoded
 * image, fills the rows through that pair and unlocks the block.
 */
#include "dib_from_decoded.h"

#include <cstring>

namespace {

void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writing byte by byte gives the little-endian header on any host: 40 becomes 28 00 00 00 in hex.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr int64_t kHeaderBytes = 40;
// What the application's picture-to-DIB conversion writes in both fields.
constexpr uint32_t kResolution = 72;

}  // namespace

// On success the block is still locked and the caller must unlock it. If locking fails, the result
// is null but block holds the allocation, which is then the caller's to deal with.
uint8_t* StartPackedDib(int32_t width, int32_t height, MemAllocCallback alloc, MemLockCallback lock,
                        DIBHandle& block, ptrdiff_t& stride) {
    block = nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const int64_t rowBytes = ((24 * int64_t{width} + 31) / 32) * 4;
    const int64_t pixelBytes = rowBytes * height;
    // The header's image size field has only 32 bits.
    if (pixelBytes > UINT32_MAX) return nullptr;
    block = alloc(static_cast<unsigned long>(kHeaderBytes + pixelBytes));
    if (!block) return nullptr;
    auto* base = reinterpret_cast<uint8_t*>(lock(block));
    if (!base) return nullptr;

    std::memset(base, 0, static_cast<size_t>(kHeaderBytes));
    PutLE32(base, kHeaderBytes);
    PutLE32(base + 4, static_cast<uint32_t>(width));
    // A positive height means the rows are stored bottom-up.
    PutLE32(base + 8, static_cast<uint32_t>(height));
    PutLE16(base + 12, 1);
    PutLE16(base + 14, 24);
    PutLE32(base + 20, static_cast<uint32_t>(pixelBytes));
    PutLE32(base + 24, kResolution);
    PutLE32(base + 28, kResolution);
    const int64_t padding = rowBytes - 3 * int64_t{width};
    // The pixel copy doesn't reach the padding, so it is cleared here rather than left with
    // whatever the allocation held.
    if (padding > 0)
        for (int64_t y = 0; y < height; ++y)
            std::memset(base + kHeaderBytes + y * rowBytes + 3 * width, 0,
                        static_cast<size_t>(padding));
    // Adding the stride moves one picture row down and one stored row back. With 3 rows of 16
    // bytes, the top row starts at 40 + 32 = 72 and the last at 40.
    stride = -rowBytes;
    // The first decoded row is the top of the picture, the DIB's last row.
    return base + kHeaderBytes + (height - 1) * rowBytes;
}

DIBHandle MakePackedDib(const qim::codecs::DecodedImage& image, MemAllocCallback alloc,
                        MemLockCallback lock, MemUnlockCallback unlock) {
    const int64_t width = image.width, height = image.height;
    const int bytesPerPixel = image.bitsPerPixel / 8;
    // Checked before allocating, so a pixel buffer that is too short is never read past its end.
    if (width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 1) ||
        static_cast<int64_t>(image.pixels.size()) < width * height * bytesPerPixel)
        return nullptr;
    DIBHandle h = nullptr;
    ptrdiff_t stride = 0;
    uint8_t* top = StartPackedDib(image.width, image.height, alloc, lock, h, stride);
    if (!top) return h;  // the engine refuses a block it cannot lock

    const int64_t srcStride = width * bytesPerPixel;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* src = image.pixels.data() + y * srcStride;
        uint8_t* dst = top + y * stride;
        if (bytesPerPixel == 3) {
            std::memcpy(dst, src, static_cast<size_t>(srcStride));
        } else {
            // A grey value is repeated as blue, green and red.
            for (int64_t x = 0; x < width; ++x) std::memset(dst + 3 * x, src[x], 3);
        }
    }
    unlock(h);
    return h;
}
