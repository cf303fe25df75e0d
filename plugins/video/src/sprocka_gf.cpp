/*
 * Converts frames between DIB handles, raw pixel rows and qim layers and pictures, and adds size
 * fitting, YUY2 conversion and file checks. It keeps no state. DIBs that come in pass through
 * CheckDib before their pixels are read, and WriteHeader fills the header of those that are made.
 * The qim conversions describe the bottom-up rows as a pixel buffer that starts at the last stored
 * row and steps backwards. What a conversion returns belongs to the caller, and a conversion that
 * fails gives back what it had made.
 */
#include "sprocka_gf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "qim/picture/layer.h"
#include "qim/picture/picture.h"
#include "superres/zsr_colour.h"

namespace sprocka {

namespace mac = platform::mac;

namespace {

constexpr size_t kGfHeaderBytes = 40;
constexpr int32_t kDpi72 = 72;
constexpr int32_t kPixelsPerMetre72 = 2834;

// Rounds a row up to a multiple of 4 bytes: width 5 gives (120 + 31) / 32 = 4 words, so 16 bytes,
// 15 of pixels and 1 of padding. The 64-bit parameter keeps width x 24 from overflowing.
uint64_t GfRowBytes(int64_t width) {
  return uint64_t((width * 24 + 31) / 32) * 4;
}

// Copying bytes avoids any demand on the alignment of the address.
void Put32(uint8_t* p, int32_t v) {
  std::memcpy(p, &v, 4);
}
void Put16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}
int32_t Get32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Clearing first leaves zero in the fields not set below, the compression at offset 16 among them.
// The caller must have checked the sizes, as the image size is cut to 32 bits here.
void WriteHeader(uint8_t* block, int32_t width, int32_t height, int32_t resolution) {
  std::memset(block, 0, kGfHeaderBytes);
  Put32(block, int32_t(kGfHeaderBytes));
  Put32(block + 4, width);
  Put32(block + 8, height);
  Put16(block + 12, 1);
  Put16(block + 14, 24);
  Put32(block + 20, int32_t(GfRowBytes(width) * uint64_t(height)));
  Put32(block + 24, resolution);
  Put32(block + 28, resolution);
}

// A header of 40 bytes, 24 bits, positive sizes, and a block holding all padded rows.
bool CheckDib(const uint8_t* block, size_t blockSize, int32_t* width, int32_t* height) {
  // The size test comes before any field is read, and it also keeps the subtraction of the header
  // size below from wrapping.
  if (!block || blockSize < kGfHeaderBytes || Get32(block) != int32_t(kGfHeaderBytes)) return false;
  uint16_t bits;
  std::memcpy(&bits, block + 14, 2);
  const int32_t w = Get32(block + 4), h = Get32(block + 8);
  if (bits != 24 || w <= 0 || h <= 0) return false;
  // With both sides positive 32-bit numbers the product still fits in 64 unsigned bits, so a huge
  // header cannot wrap round to a small size. A block larger than needed is accepted.
  if (GfRowBytes(w) * uint64_t(h) > uint64_t(blockSize - kGfHeaderBytes)) return false;
  *width = w, *height = h;
  return true;
}

// A new handle holding a header of the size; null when the sizes are bad or memory is missing.
DIBHandle NewDib(int width, int height, int32_t resolution) {
  // Callers rely on this test for their own sizes and pass them in unchecked.
  if (width <= 0 || height <= 0) return nullptr;
  const uint64_t bytes = kGfHeaderBytes + GfRowBytes(width) * uint64_t(height);
  // The limit keeps the image size within the header's signed 32-bit field.
  if (bytes > uint64_t(INT32_MAX)) return nullptr;
  DIBHandle dib = mac::NewHandle(size_t(bytes));
  if (!dib) return nullptr;
  WriteHeader(reinterpret_cast<uint8_t*>(*dib), width, height, resolution);
  return dib;
}

}  // namespace

int CSprockaGF::GetDibSize(DIBHandle dib, int* width, int* height) {
  if (!dib || !width || !height) return 0;
  // Locals take the result, so the caller's values change only after the check has passed.
  int32_t w, h;
  const bool valid = CheckDib(reinterpret_cast<const uint8_t*>(*dib), mac::GetHandleSize(dib), &w, &h);
  if (valid) *width = w, *height = h;
  return valid ? 1 : 0;
}

int CSprockaGF::IsDibBlack(DIBHandle dib, int threshold) {
  if (!dib) return 0;
  const auto* block = reinterpret_cast<const uint8_t*>(mac::HLock(dib));
  int32_t width, height;
  int black = 0;
  if (CheckDib(block, mac::GetHandleSize(dib), &width, &height)) {
    const uint8_t* pixels = block + kGfHeaderBytes;
    const size_t bytes = size_t(GfRowBytes(width)) * size_t(height);
    // Bytes run from 0 to 255, so a negative threshold gives 0 and one of 255 or more gives 1 for
    // any accepted DIB.
    black = std::all_of(pixels, pixels + bytes, [threshold](uint8_t b) { return b <= threshold; }) ? 1 : 0;
  }
  mac::HUnlock(dib);
  return black;
}

int CSprockaGF::Convert24BitDataDataToDIB(int width, int height, const uint8_t* pixels, DIBHandle* handle) {
  if (!handle || !pixels || width <= 0 || height <= 0) return 0;
  const uint64_t rowBytes = GfRowBytes(width);
  const uint64_t bytes = kGfHeaderBytes + rowBytes * uint64_t(height);
  if (bytes > uint64_t(INT32_MAX)) return 0;
  // An existing handle is never resized: one too small is refused unchanged, a larger one keeps
  // its size.
  if (!*handle) {
    *handle = mac::NewHandle(size_t(bytes));
    if (!*handle) return 0;
  } else if (mac::GetHandleSize(*handle) < bytes) {
    return 0;
  }
  auto* block = reinterpret_cast<uint8_t*>(mac::HLock(*handle));
  WriteHeader(block, width, height, 0);
  // The copy below covers just width x 3 bytes of each row, so this decides the padding: at width
  // 5, byte 15 of each 16-byte row stays 0xFF.
  std::memset(block + kGfHeaderBytes, 0xFF, size_t(rowBytes * uint64_t(height)));
  for (int y = 0; y < height; ++y)
    std::memcpy(block + kGfHeaderBytes + size_t(y) * rowBytes, pixels + size_t(y) * rowBytes, size_t(width) * 3);
  mac::HUnlock(*handle);
  return 1;
}

DIBHandle CSprockaGF::Pict2DIB(const qim::Picture* picture) {
  if (!picture) return nullptr;
  const int width = picture->Width(), height = picture->Height();
  DIBHandle dib = NewDib(width, height, kDpi72);
  if (!dib) return nullptr;
  // The buffer holds a raw address into the block, so the handle stays locked until the pixels are
  // read.
  auto* block = reinterpret_cast<uint8_t*>(mac::HLock(dib));
  const size_t rowBytes = size_t(GfRowBytes(width));
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  // With 3 rows of 16 bytes this is 32 bytes past the header; the negative step then walks down
  // the image to the first stored row.
  buffer.firstRow = block + kGfHeaderBytes + (size_t(height) - 1) * rowBytes;  // the top image row
  buffer.rect = {0, 0, width, height};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = -int32_t(rowBytes);
  const bool read = picture->ReadPixels(buffer);
  mac::HUnlock(dib);
  if (!read) {
    mac::DisposeHandle(dib);
    return nullptr;
  }
  return dib;
}

DIBHandle CSprockaGF::GWorldToDib(const uint8_t* argb, int width, int height, ptrdiff_t rowBytes) {
  // A negative width passes this test but is refused by NewDib before the loop runs.
  if (!argb || rowBytes < ptrdiff_t(width) * 4) return nullptr;
  DIBHandle dib = NewDib(width, height, kPixelsPerMetre72);
  if (!dib) return nullptr;
  auto* block = reinterpret_cast<uint8_t*>(mac::HLock(dib));
  const size_t dibRow = size_t(GfRowBytes(width));
  // The last source row becomes the first stored row.
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = argb + ptrdiff_t(height - 1 - y) * rowBytes;
    uint8_t* target = block + kGfHeaderBytes + size_t(y) * dibRow;
    for (int x = 0; x < width; ++x) {
      // Reverses alpha, red, green, blue into blue, green, red; the alpha byte at offset 0 is
      // dropped.
      target[3 * x + 0] = source[4 * x + 3];
      target[3 * x + 1] = source[4 * x + 2];
      target[3 * x + 2] = source[4 * x + 1];
    }
  }
  mac::HUnlock(dib);
  return dib;
}

qim::Layer* CSprockaGF::Dib2Layer(const uint8_t* block, size_t blockSize) {
  int32_t width, height;
  if (!CheckDib(block, blockSize, &width, &height)) return nullptr;
  qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
  if (!layer) return nullptr;
  const size_t rowBytes = size_t(GfRowBytes(width));
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  // The buffer type takes a mutable pointer, hence the cast. The rows are described as in
  // Pict2DIB.
  buffer.firstRow = const_cast<uint8_t*>(block) + kGfHeaderBytes + (size_t(height) - 1) * rowBytes;
  buffer.rect = {0, 0, width, height};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = -int32_t(rowBytes);
  if (!layer->WritePixels(buffer)) {
    layer->Release();
    return nullptr;
  }
  return layer;
}

qim::Layer* CSprockaGF::Dib2Layer(DIBHandle dib) {
  if (!dib) return nullptr;
  const auto* block = reinterpret_cast<const uint8_t*>(mac::HLock(dib));
  // The lock spans the whole conversion because the other overload works on the raw address.
  qim::Layer* layer = Dib2Layer(block, mac::GetHandleSize(dib));
  mac::HUnlock(dib);
  return layer;
}

qim::Picture* CSprockaGF::Layer2Pic(qim::Layer* layer) {
  if (!layer || layer->Width() <= 0 || layer->Height() <= 0) return nullptr;
  // Moves the layer to the origin at its own size, so that it covers the new picture exactly. This
  // happens even when a later step fails.
  layer->SetRect({0, 0, layer->Width(), layer->Height()});
  qim::Picture* picture = qim::Picture::Create(layer->Width(), layer->Height());
  if (!picture) return nullptr;
  // On failure just the picture is released here; the layer stays with the caller.
  if (!picture->InsertLayer(1, layer)) {
    picture->Release();
    return nullptr;
  }
  return picture;
}

qim::Picture* CSprockaGF::Dib2Pict(DIBHandle dib) {
  qim::Layer* layer = Dib2Layer(dib);
  if (!layer) return nullptr;
  qim::Picture* picture = Layer2Pic(layer);
  // Released only when no picture was made; after success the layer is left to the picture.
  if (!picture) layer->Release();
  return picture;
}

void CSprockaGF::BGRToYUY2(const uint8_t* bgr, int width, int height, uint8_t* yuy2) {
  const size_t bgrRow = size_t(GfRowBytes(width)), yuyRow = size_t((int64_t(width) * 16 + 31) / 32) * 4;
  auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr + size_t(y) * bgrRow;
    uint8_t* d = yuy2 + size_t(y) * yuyRow;
    // Two pixels share one U and V, so an odd last column is not converted.
    for (int x = 0; x + 1 < width; x += 2, s += 6, d += 4) {
      const int b0 = s[0], g0 = s[1], r0 = s[2], b1 = s[3], g1 = s[4], r1 = s[5];
      const int y0 = zsr::FrameLuma(b0, g0, r0), y1 = zsr::FrameLuma(b1, g1, r1);
      // Each pixel's scaled blue difference is rounded on its own; adding 256 before halving
      // averages the two and centres them on 128. Where blue equals luma in both pixels, (0 + 0 +
      // 256) >> 1 = 128.
      const int u = ((((b0 - y0) * 9241 + 8192) >> 14) + (((b1 - y1) * 9241 + 8192) >> 14) + 256) >> 1;
      const int v = ((((r0 - y0) * 11682 + 8192) >> 14) + (((r1 - y1) * 11682 + 8192) >> 14) + 256) >> 1;
      d[0] = uint8_t(y0), d[1] = clamp(u), d[2] = uint8_t(y1), d[3] = clamp(v);
    }
  }
}

void CSprockaGF::YUY2ToBGR(const uint8_t* yuy2, int width, int height, uint8_t* bgr) {
  const size_t bgrRow = size_t(GfRowBytes(width)), yuyRow = size_t((int64_t(width) * 16 + 31) / 32) * 4;
  auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = height - 1; y >= 0; --y) {
    // Starts at the last full pair; with an odd width the last column of the output is not
    // written.
    for (int x = (width & ~1) - 2; x >= 0; x -= 2) {
      const uint8_t* s = yuy2 + size_t(y) * yuyRow + size_t(x) * 2;
      uint8_t* d = bgr + size_t(y) * bgrRow + size_t(x) * 3;
      const int u = s[1] - 128, v = s[3] - 128;
      for (int i = 0; i < 2; ++i) {
        // Luma is scaled by 2^14 to match the factors, and 8192 is the rounding half. With U and V
        // at 128 all three channels come out equal to luma.
        const int luma = s[2 * i] * 16384;
        d[3 * i + 0] = clamp((luma + 29049 * u + 8192) >> 14);
        d[3 * i + 1] = clamp((luma - 5636 * u - 11698 * v + 8192) >> 14);
        d[3 * i + 2] = clamp((luma + 22987 * v + 8192) >> 14);
      }
    }
  }
}

void CSprockaGF::GetFitInSize(int boxWidth, int boxHeight, int width, int height, int* outWidth, int* outHeight) {
  int64_t w = 0, h = 0;
  if (boxWidth > 0 && boxHeight > 0 && width > 0 && height > 0) {
    // Compares the aspect ratios by cross-multiplying, which needs no division. For 640 x 480 in
    // 100 x 100, 48000 < 64000, so the width fills the box and the height is 48000 / 640 = 75.
    // Smaller sizes are scaled up the same way.
    if (int64_t(boxWidth) * height < int64_t(width) * boxHeight) {
      w = boxWidth, h = int64_t(boxWidth) * height / width;
    } else {
      h = boxHeight, w = int64_t(boxHeight) * width / height;
    }
    // Division truncates, so a very flat or narrow size would otherwise lose a side: 1000 x 1 in
    // 100 x 100 gives 100 x 0 before this line.
    w = std::max<int64_t>(w, 1), h = std::max<int64_t>(h, 1);
  }
  if (outWidth) *outWidth = int(w);
  if (outHeight) *outHeight = int(h);
}

void CSprockaGF::TLFitIn(int* width, int* height, int maxWidth, int maxHeight) {
  if (!width || !height || *width == 0 || *height == 0) return;
  // The side that is not limiting is computed first, from the old values, before the other is
  // overwritten. It rounds to the nearest where GetFitInSize truncates: 640 x 479 in 100 x 100
  // gives a height of 75 here and 74 there.
  if (int64_t(maxWidth) * *height <= int64_t(maxHeight) * *width) {
    *height = int(float(int64_t(maxWidth) * *height) / float(*width) + 0.5f);
    *width = maxWidth;
  } else {
    *width = int(float(int64_t(maxHeight) * *width) / float(*height) + 0.5f);
    *height = maxHeight;
  }
}

int CSprockaGF::IsFileExist(const char* path) {
  struct stat st;
  // Anything but a directory counts as a file, and stat follows symbolic links.
  return path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int CSprockaGF::IsSupportOpenFile(const char* extension, const char* list) {
  if (!extension || !list) return 0;
  const size_t length = std::strlen(extension);
  // Comparing zero characters succeeds at every position, so an empty extension is refused up
  // front.
  if (length == 0) return 0;
  // Steps over each entry and its terminator until it meets the empty string, so a list without
  // that end would be read past its memory.
  for (const char* entry = list; *entry; entry += std::strlen(entry) + 1) {
    const size_t entryLength = std::strlen(entry);
    for (size_t i = 0; i + length <= entryLength; ++i) {
      if (strncasecmp(entry + i, extension, length) != 0) continue;
      // The character after the one following the match must end the name there; past the
      // entry's end counts as an end.
      const size_t after = i + length + 1;
      // For "mov" in "*.mov" the match is at 2 and `after` is 6, past the length of 5, so the
      // answer is 1. The cast matters because isalnum is undefined for negative values.
      if (after > entryLength || !std::isalnum(static_cast<unsigned char>(entry[after]))) return 1;
    }
  }
  return 0;
}

}  // namespace sprocka
