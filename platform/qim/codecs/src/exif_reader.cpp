// Reads TIFF directories defensively: every offset and count is checked against the buffer,
// directories are visited once, and oversized entries are skipped.
#include <algorithm>
#include <cstring>
#include <set>

#include "qim/codecs/error_codes.h"
#include "qim/codecs/exif.h"

namespace qim::codecs {
namespace {

constexpr uint16_t kExifIfdPointer = 0x8769;
constexpr uint16_t kGpsIfdPointer = 0x8825;
constexpr uint16_t kInteropIfdPointer = 0xA005;
constexpr uint16_t kThumbnailOffset = 0x0201;
constexpr uint16_t kThumbnailLength = 0x0202;
// A directory that claims more entries than this is ignored whole.
constexpr uint32_t kMaxEntriesPerIfd = 1024;
// One value may take up to 1,048,576 bytes; a larger one is skipped and the rest of its directory
// is still read.
constexpr uint64_t kMaxValueBytes = 1u << 20;

// Tags that describe the pixel layout of a TIFF file; they mean nothing once the image is decoded.
bool IsImageStructureTag(uint16_t tag) {
  switch (tag) {
    case 0x00FE:
    case 0x00FF:
    case 0x0100:
    case 0x0101:
    case 0x0102:
    case 0x0103:
    case 0x0106:
    case 0x0107:
    case 0x0108:
    case 0x0109:
    case 0x010A:
    case 0x0111:
    case 0x0115:
    case 0x0116:
    case 0x0117:
    case 0x0118:
    case 0x0119:
    case 0x011C:
    case 0x0122:
    case 0x0123:
    case 0x013D:
    case 0x0140:
    case 0x0142:
    case 0x0143:
    case 0x0144:
    case 0x0145:
    case 0x014A:
    case 0x0152:
    case 0x0153:
    case 0x0154:
    case 0x0155:
    case 0x015B:
    case 0x0200:
    case 0x0203:
    case 0x0205:
    case 0x0206:
    case 0x0207:
    case 0x0208:
    case 0x0209:
    case 0x0211:
    case 0x0212:
    case 0x0213:
    case 0x0214:
    case 0x8773:  // ICC profiles are not carried: pixels are already converted
      return true;
    default:
      return false;
  }
}

// Holds the state of one parse: the borrowed buffer, its byte order and the directories already
// entered. The buffer must outlive the reader.
class TiffReader {
 public:
  TiffReader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), big_(bigEndian) {}

  // The offset is 64-bit so that adding to a 32-bit file offset cannot wrap past the check. On
  // false, v is left as it was.
  bool U16(uint64_t offset, uint16_t& v) const {
    if (offset + 2 > size_) return false;
    const uint8_t* p = data_ + offset;
    v = big_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    return true;
  }
  bool U32(uint64_t offset, uint32_t& v) const {
    if (offset + 4 > size_) return false;
    const uint8_t* p = data_ + offset;
    v = big_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
             : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    return true;
  }

  // Gathers the entries in a local set first and merges them into out at the end, so a directory
  // cut off by the end of the buffer adds nothing. nextIfd is cleared first, so an early return
  // leaves no directory to follow.
  void ReadIfd(uint32_t offset, ExifIfd ifd, ExifData& out, uint32_t* nextIfd) {
    if (nextIfd) *nextIfd = 0;
    if (!visited_.insert(offset).second) return;  // loops between directories
    uint16_t count = 0;
    if (!U16(offset, count)) return;
    if (count > kMaxEntriesPerIfd) return;
    uint32_t thumbOffset = 0, thumbLength = 0;
    std::vector<std::pair<uint32_t, ExifIfd>> subIfds;
    ExifData local;
    for (uint32_t i = 0; i < count; ++i) {
      // An entry is 12 bytes and follows the 2-byte count: in a directory at 8, entry 1 starts at
      // 8 + 2 + 12 = 22.
      const uint64_t at = uint64_t{offset} + 2 + 12ull * i;
      uint16_t tag = 0, type = 0;
      uint32_t n = 0;
      if (!U16(at, tag) || !U16(at + 2, type) || !U32(at + 4, n)) return;
      const size_t elem = ExifTypeSize(type);
      if (elem == 0) continue;
      const uint64_t bytes = uint64_t{n} * elem;
      uint64_t valueAt = at + 8;
      // Up to 4 bytes sit in the entry itself, more sit elsewhere and the field holds their
      // offset: two shorts are inline, three shorts (6 bytes) are not.
      if (bytes > 4) {
        uint32_t valueOffset = 0;
        if (!U32(at + 8, valueOffset)) return;
        valueAt = valueOffset;
      }
      // A value that does not fit costs only its own entry, unlike a truncated entry above, which
      // ends the directory.
      if (bytes > kMaxValueBytes || valueAt + bytes > size_) continue;

      // Pointers are set aside and not stored as fields, since offsets into this buffer mean
      // nothing in another file; SerializeExif makes its own.
      if (tag == kExifIfdPointer || tag == kGpsIfdPointer || tag == kInteropIfdPointer) {
        uint32_t sub = 0;
        if ((type == kExifLong || type == 13 /* IFD */) && n == 1 && U32(valueAt, sub))
          subIfds.emplace_back(sub, tag == kExifIfdPointer  ? ExifIfd::kExif
                                    : tag == kGpsIfdPointer ? ExifIfd::kGps
                                                            : ExifIfd::kInterop);
        continue;
      }
      if (ifd == ExifIfd::kThumbnail && (tag == kThumbnailOffset || tag == kThumbnailLength)) {
        uint32_t v = 0;
        if (n == 1 && type == kExifLong && U32(valueAt, v)) (tag == kThumbnailOffset ? thumbOffset : thumbLength) = v;
        continue;
      }
      if (IsImageStructureTag(tag)) continue;

      ExifEntry e{ifd, tag, type, n, std::vector<uint8_t>(data_ + valueAt, data_ + valueAt + bytes)};
      // The getters of ExifData decode little-endian bytes only.
      if (big_) SwapToLittleEndian(e);
      local.Set(std::move(e));
    }
    uint32_t next = 0;
    // The link to the next directory follows the last entry. Callers that pass null, as for
    // sub-directories, ignore it.
    if (nextIfd && U32(uint64_t{offset} + 2 + 12ull * count, next)) *nextIfd = next;

    // Without a thumbnail that lies inside the buffer, the fields of this directory are dropped
    // too.
    if (ifd == ExifIfd::kThumbnail) {
      // The second directory of a TIFF file is a page, not an EXIF thumbnail.
      if (thumbLength == 0 || uint64_t{thumbOffset} + thumbLength > size_) return;
      out.thumbnailJpeg.assign(data_ + thumbOffset, data_ + thumbOffset + thumbLength);
    }
    for (const ExifEntry& e : local.entries()) out.Set(e);
    // Followed after the merge, so where a field turns up twice the later directory wins. visited_
    // ends the recursion, as no offset is entered twice.
    for (const auto& [sub, subIfd] : subIfds) ReadIfd(sub, subIfd, out, nullptr);
  }

 private:
  static void SwapToLittleEndian(ExifEntry& e) {
    size_t unit = ExifTypeSize(e.type);
    // The halves of a rational are reversed separately; reversing all 8 bytes would also swap
    // numerator and denominator. 00 00 00 48 00 00 00 01 (72/1) becomes 48 00 00 00 01 00 00 00.
    if (e.type == kExifRational || e.type == kExifSRational) unit = 4;
    if (unit < 2) return;
    for (size_t i = 0; i + unit <= e.value.size(); i += unit)
      std::reverse(e.value.begin() + static_cast<ptrdiff_t>(i), e.value.begin() + static_cast<ptrdiff_t>(i + unit));
  }

  const uint8_t* data_;
  size_t size_;
  bool big_;
  std::set<uint32_t> visited_;
};

}  // namespace

// Only a bad header is an error. Damaged directories still give kImageOk, with whatever could be
// read in out.
int ParseExif(const uint8_t* data, size_t size, ExifData& out) {
  out.Clear();
  if (!data || size < 8) return kErrUnreadableImage;
  bool big;
  if (data[0] == 'I' && data[1] == 'I')
    big = false;
  else if (data[0] == 'M' && data[1] == 'M')
    big = true;
  else
    return kErrUnreadableImage;
  TiffReader reader(data, size, big);
  uint16_t magic = 0;
  uint32_t first = 0;
  if (!reader.U16(2, magic) || magic != 42 || !reader.U32(4, first)) return kErrUnreadableImage;
  uint32_t next = 0;
  reader.ReadIfd(first, ExifIfd::kPrimary, out, &next);
  if (next != 0) reader.ReadIfd(next, ExifIfd::kThumbnail, out, nullptr);
  return kImageOk;
}

int ParseExifApp1(const uint8_t* data, size_t size, ExifData& out) {
  static constexpr uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!data || size < sizeof kPrefix || std::memcmp(data, kPrefix, sizeof kPrefix) != 0) {
    out.Clear();
    return kErrUnreadableImage;
  }
  // Offsets inside the TIFF data count from its own header, so the prefix must be cut off before
  // parsing.
  return ParseExif(data + sizeof kPrefix, size - sizeof kPrefix, out);
}

}  // namespace qim::codecs
