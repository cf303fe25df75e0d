/*
 * Works out DIB row steps and header fields, and writes a DIB held in a movable block as a BMP
 * file. Saving locks the block, checks the sizes its header claims against the block's real size,
 * builds the 54 header bytes in memory and only then opens the file. The colour table and rows
 * follow exactly as stored, since a BMP file keeps them in the same order.
 */
#include "app/shell/pictures/dib.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/shared/movable_memory.h"
#include "platform/mac/movable_handle.h"

// Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes for 15 bytes of colour.
int64_t DibStride(int64_t width, int32_t bits) {
  return ((width * bits + 31) / 32) * 4;
}

void InitBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bits) {
  if (!header) return;
  header->biSize = 40;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  if (bits < 2) {
    header->biBitCount = 1, header->biClrUsed = 2;
  } else if (bits <= 4) {
    header->biBitCount = 4, header->biClrUsed = 16;
  } else if (bits <= 8) {
    header->biBitCount = 8, header->biClrUsed = 256;
  } else {
    header->biBitCount = 24, header->biClrUsed = 0;
  }
  // Widened before the sign change, because the lowest int32_t has no positive counterpart in 32
  // bits.
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  // Uses the depth just chosen, not the requested one: a request for 2 bits is sized as 4.
  header->biSizeImage = uint32_t(DibStride(width, header->biBitCount) * rows);
}

void PCToMac(void* bytes, size_t count) {
  if (!bytes || count < 2) return;
  auto* p = static_cast<uint8_t*>(bytes);
  std::reverse(p, p + count);
}

namespace {

constexpr size_t kWritePiece = 0xA00000;

// The value arrives by copy, so reversing it on a big-endian host leaves the caller's header
// alone.
template <typename T>
void PutLittle(std::vector<uint8_t>& out, T value) {
  if constexpr (std::endian::native == std::endian::big) PCToMac(&value, sizeof value);
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// A size of 0 writes nothing and succeeds, which is the normal case for the absent colour table of
// a 24-bit DIB.
bool WriteAll(std::FILE* file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t piece = std::min(size, kWritePiece);
    if (std::fwrite(data, 1, piece, file) != piece) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

struct LockedDib {
  explicit LockedDib(DIBHandle h) : handle(h), data(MemLock(h)) {}
  ~LockedDib() {
    if (data) MemUnlock(handle);
  }
  DIBHandle handle;
  char* data;
};

}  // namespace

// Every early way out returns the header with its default zeros, so IsPortrait answers false for a
// missing DIB.
BITMAPINFOHEADER DibHeader(DIBHandle dib) {
  BITMAPINFOHEADER header;
  if (!dib || platform::mac::GetHandleSize(dib) < sizeof header) return header;
  LockedDib locked(dib);
  if (locked.data) std::memcpy(&header, locked.data, sizeof header);
  return header;
}

bool IsPortrait(DIBHandle dib) {
  const BITMAPINFOHEADER header = DibHeader(dib);
  return header.biWidth < header.biHeight;
}

int32_t SaveDIBToFile(const char* utf8Path, DIBHandle dib) {
  if (!utf8Path || !dib) return 0;
  LockedDib locked(dib);
  if (!locked.data) return 0;
  const size_t blockSize = platform::mac::GetHandleSize(dib);
  if (blockSize < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, locked.data, sizeof h);

  const int64_t rows = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
  const uint64_t imageSize = h.biSizeImage != 0 ? h.biSizeImage : uint64_t(DibStride(h.biWidth, h.biBitCount) * rows);
  uint64_t colours = h.biClrUsed;
  // A count of 0 at 8 bits or less means the full table: 8 bits give 256 entries, 1024 bytes.
  if (colours == 0 && h.biBitCount <= 8) colours = uint64_t{1} << h.biBitCount;
  const uint64_t tableSize = colours * 4;
  // The header's claims must fit the block: a wrong header would write memory beyond it.
  if (sizeof h + tableSize + imageSize > blockSize) return 0;
  const uint64_t fileSize = 14 + 40 + tableSize + imageSize;
  // The file's own size field has 32 bits, so a larger file could not be described.
  if (fileSize > UINT32_MAX) return 0;

  std::vector<uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  PutLittle<uint32_t>(head, uint32_t(fileSize));
  PutLittle<uint16_t>(head, 0);
  PutLittle<uint16_t>(head, 0);
  // Offset of the first row: 14 + 40 bytes of headers plus the table, so 1078 for 256 colours.
  PutLittle<uint32_t>(head, uint32_t(54 + tableSize));
  PutLittle(head, h.biSize);
  PutLittle(head, h.biWidth);
  PutLittle(head, h.biHeight);
  PutLittle(head, h.biPlanes);
  PutLittle(head, h.biBitCount);
  PutLittle(head, h.biCompression);
  PutLittle(head, h.biSizeImage);
  PutLittle(head, h.biXPelsPerMeter);
  PutLittle(head, h.biYPelsPerMeter);
  PutLittle(head, h.biClrUsed);
  PutLittle(head, h.biClrImportant);

  std::FILE* file = std::fopen(utf8Path, "wb");
  if (!file) return 0;
  const auto* body = reinterpret_cast<const uint8_t*>(locked.data) + sizeof h;
  bool ok = WriteAll(file, head.data(), head.size()) && WriteAll(file, body, size_t(tableSize)) &&
            WriteAll(file, body + tableSize, size_t(imageSize));
  // fclose stands first so that it runs even after a failed write. It also flushes buffered bytes,
  // so a full disk may show only here.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) {
    std::remove(utf8Path);
    return 0;
  }
  return 1;
}
