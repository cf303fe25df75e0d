// Lays out a little-endian TIFF structure: IFD0, the EXIF, interoperability and GPS directories,
// the thumbnail directory, then the thumbnail bytes.
#include <algorithm>
#include <array>

#include "qim/codecs/exif.h"

namespace qim::codecs {
namespace {

constexpr uint16_t kWriterExifIfdPointer = 0x8769;
constexpr uint16_t kWriterGpsIfdPointer = 0x8825;
constexpr uint16_t kWriterInteropIfdPointer = 0xA005;
constexpr uint16_t kWriterThumbnailOffset = 0x0201;
constexpr uint16_t kWriterThumbnailLength = 0x0202;
constexpr uint16_t kCompressionJpeg = 6;

void PutLe(std::vector<uint8_t>& out, uint32_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites bytes already written; at + 4 must not pass the end of out.
void PatchLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Space a value needs outside its entry: none up to 4 bytes, otherwise rounded up to even so that
// the next value starts on an even offset. 5 bytes take 6.
size_t ExternalBytes(const ExifEntry& e) {
  const size_t bytes = e.value.size();
  return bytes > 4 ? (bytes + 1) & ~size_t{1} : 0;
}

// Must equal what WriteDirectory appends, because the offsets are worked out from it before
// anything is written. One entry with a 5-byte value takes 2 + 12 + 4 + 6 = 24.
size_t DirectoryBytes(const std::vector<ExifEntry>& entries) {
  size_t bytes = 2 + 12 * entries.size() + 4;
  for (const ExifEntry& e : entries) bytes += ExternalBytes(e);
  return bytes;
}

ExifEntry LongEntry(ExifIfd ifd, uint16_t tag, uint32_t value) {
  ExifEntry e{ifd, tag, kExifLong, 1, {}};
  PutLe(e.value, value, 4);
  return e;
}

// Writes one directory at out.size(); returns the position of each entry's value field.
void WriteDirectory(std::vector<uint8_t>& out, const std::vector<ExifEntry>& entries) {
  const size_t start = out.size();
  // Values start right after the link to the next directory: with two entries at 8, that is 8 + 2
  // + 24 + 4 = 38. Positions in out serve as file offsets, so out must begin with the TIFF header.
  size_t external = start + 2 + 12 * entries.size() + 4;
  PutLe(out, static_cast<uint32_t>(entries.size()), 2);
  for (const ExifEntry& e : entries) {
    PutLe(out, e.tag, 2);
    PutLe(out, e.type, 2);
    PutLe(out, e.count, 4);
    if (e.value.size() > 4) {
      PutLe(out, static_cast<uint32_t>(external), 4);
      external += ExternalBytes(e);
    } else {
      // Short values fill the field from its first byte and zeros pad the rest: the short 6
      // becomes 06 00 00 00.
      for (size_t i = 0; i < 4; ++i) out.push_back(i < e.value.size() ? e.value[i] : 0);
    }
  }
  PutLe(out, 0, 4);  // next directory; patched for IFD0 by the caller
  // Same order as the loop above, which has already given out the offsets.
  for (const ExifEntry& e : entries) {
    if (e.value.size() <= 4) continue;
    out.insert(out.end(), e.value.begin(), e.value.end());
    if (e.value.size() & 1) out.push_back(0);
  }
}

}  // namespace

// Works in two passes: it first sorts the fields into directories and computes where each will
// lie, then fills in the pointers and writes the bytes in that same order.
std::vector<uint8_t> SerializeExif(const ExifData& exif) {
  // The order here is the order in the output.
  enum { kPrimary, kExif, kInterop, kGps, kThumb, kDirs };
  std::array<std::vector<ExifEntry>, kDirs> dirs;
  for (const ExifEntry& e : exif.entries()) {
    // An entry whose bytes disagree with its type and count is left out, as a reader derives the
    // length from those two.
    if (e.value.size() != e.count * ExifTypeSize(e.type) || e.value.size() > 0xFFFFFFFFu) continue;
    switch (e.ifd) {
      case ExifIfd::kPrimary:
        dirs[kPrimary].push_back(e);
        break;
      case ExifIfd::kExif:
        dirs[kExif].push_back(e);
        break;
      case ExifIfd::kInterop:
        dirs[kInterop].push_back(e);
        break;
      case ExifIfd::kGps:
        dirs[kGps].push_back(e);
        break;
      case ExifIfd::kThumbnail:
        dirs[kThumb].push_back(e);
        break;
    }
  }
  const bool hasThumb = !exif.thumbnailJpeg.empty();
  if (!hasThumb) dirs[kThumb].clear();
  // Pointer entries get their values once the layout is known.
  if (!dirs[kInterop].empty()) dirs[kExif].push_back(LongEntry(ExifIfd::kExif, kWriterInteropIfdPointer, 0));
  // Checked after the interop pointer is added, so interop fields alone still bring about the EXIF
  // directory that leads to them.
  if (!dirs[kExif].empty()) dirs[kPrimary].push_back(LongEntry(ExifIfd::kPrimary, kWriterExifIfdPointer, 0));
  if (!dirs[kGps].empty()) dirs[kPrimary].push_back(LongEntry(ExifIfd::kPrimary, kWriterGpsIfdPointer, 0));
  if (hasThumb) {
    // The thumbnail is written as JPEG, so a compression field carried over from the source gives
    // way to the one made here.
    std::erase_if(dirs[kThumb], [](const ExifEntry& e) { return e.tag == 0x0103; });
    ExifEntry compression{ExifIfd::kThumbnail, 0x0103, kExifShort, 1, {}};
    PutLe(compression.value, kCompressionJpeg, 2);
    dirs[kThumb].push_back(std::move(compression));
    dirs[kThumb].push_back(LongEntry(ExifIfd::kThumbnail, kWriterThumbnailOffset, 0));
    dirs[kThumb].push_back(
        LongEntry(ExifIfd::kThumbnail, kWriterThumbnailLength, static_cast<uint32_t>(exif.thumbnailJpeg.size())));
  }
  // TIFF wants the entries of a directory in ascending tag order. Sorting moves the pointer
  // entries, which is why setPointer finds them by tag.
  for (auto& dir : dirs)
    std::stable_sort(dir.begin(), dir.end(), [](const ExifEntry& a, const ExifEntry& b) { return a.tag < b.tag; });

  std::array<uint32_t, kDirs> offsets{};
  // The first directory follows the 8-byte header.
  size_t at = 8;
  for (int d = 0; d < kDirs; ++d) {
    // The primary directory is written even when empty, because the header points to it.
    if (dirs[d].empty() && d != kPrimary) continue;
    offsets[d] = static_cast<uint32_t>(at);
    at += DirectoryBytes(dirs[d]);
  }
  const uint32_t thumbAt = static_cast<uint32_t>(at);
  // The new value is again 4 bytes, so the sizes already added up stay true.
  auto setPointer = [&](int d, uint16_t tag, uint32_t value) {
    for (ExifEntry& e : dirs[d])
      if (e.tag == tag && e.type == kExifLong) {
        e.value.clear();
        PutLe(e.value, value, 4);
      }
  };
  setPointer(kExif, kWriterInteropIfdPointer, offsets[kInterop]);
  setPointer(kPrimary, kWriterExifIfdPointer, offsets[kExif]);
  setPointer(kPrimary, kWriterGpsIfdPointer, offsets[kGps]);
  setPointer(kThumb, kWriterThumbnailOffset, thumbAt);

  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  out.reserve(at + exif.thumbnailJpeg.size());
  for (int d = 0; d < kDirs; ++d) {
    if (dirs[d].empty() && d != kPrimary) continue;
    WriteDirectory(out, dirs[d]);
  }
  if (hasThumb) {
    // Fills the primary directory's link, which lies after its entries: with three of them, at 8 +
    // 2 + 36 = 46.
    PatchLe32(out, offsets[kPrimary] + 2 + 12 * dirs[kPrimary].size(), offsets[kThumb]);
    // Must come directly after the last directory, where thumbAt points.
    out.insert(out.end(), exif.thumbnailJpeg.begin(), exif.thumbnailJpeg.end());
  }
  return out;
}

}  // namespace qim::codecs
