// Metadata properties by toolkit id over the picture's EXIF tags.
#include <algorithm>
#include <cstring>

#include "qim/codecs/image_writer.h"
#include "qim/pc/utf.h"
#include "qim/picture/picture.h"
#include "qim/picture/property_ids.h"

namespace qim {
namespace {

using codecs::ExifEntry;

constexpr int32_t kPropertiesThumbnailQuality = 85;

// Builds the value byte by byte, lowest first, so neither host byte order nor the alignment of p
// matters: {0x90, 0x01} gives 0x0190 = 400. bytes must not exceed 4, since a wider shift of a
// uint32_t is undefined.
uint32_t ReadLe(const uint8_t* p, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

// Inverse of ReadLe. Bits above the requested width are dropped, so 65537 written in 2 bytes
// becomes 1.
void PutLe(std::vector<uint8_t>& out, uint32_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The UTF-16 text of a property value: byteCount / 2 units, up to the first NUL.
std::string TextFromUtf16(const void* data, int32_t byteCount) {
  // An odd trailing byte is ignored: 39 bytes give 19 units.
  std::u16string units(size_t(byteCount / 2), u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  // Without a NUL, find returns npos, the largest size_t, and min keeps the full length.
  units.resize(std::min(units.size(), units.find(u'\0')));
  return pc::ToUtf8(units);
}

// The type in the id table, not the caller, decides how data is read. SetProperty has already
// refused null data and negative counts, which the size_t conversions here depend on.
bool EntryFromValue(const PropertyTag& tag, const void* data, int32_t byteCount, ExifEntry& entry) {
  entry = ExifEntry{tag.ifd, tag.tag, tag.type, 0, {}};
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (tag.type) {
    case codecs::kExifAscii: {
      const std::string text = TextFromUtf16(data, byteCount);
      entry.value.assign(text.begin(), text.end());
      // The terminator belongs to the stored value and its count, so empty text becomes one zero
      // byte with count 1.
      entry.value.push_back(0);
      entry.count = uint32_t(entry.value.size());
      return true;
    }
    case codecs::kExifShort:
    case codecs::kExifLong: {
      if (byteCount < 2) return false;
      // One number is kept: 2 or 3 bytes are read as 16 bits, 4 or more as 32, and a Short tag
      // then stores the low 16 bits.
      const uint32_t v = byteCount >= 4 ? ReadLe(bytes, 4) : ReadLe(bytes, 2);
      PutLe(entry.value, v, tag.type == codecs::kExifShort ? 2 : 4);
      entry.count = 1;
      return true;
    }
    case codecs::kExifRational:
    case codecs::kExifSRational:
      if (byteCount < 8) return false;
      entry.value.assign(bytes, bytes + 8);
      entry.count = 1;
      return true;
    default:
      entry.value.assign(bytes, bytes + byteCount);
      entry.count = uint32_t(byteCount);
      return true;
  }
}

// Writes the entry into the caller's buffer in the form the readers expect.
bool ValueFromEntry(const ExifEntry& entry, void* buffer, int32_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t room = size_t(size);
  switch (entry.type) {
    case codecs::kExifAscii: {
      if (room < 2) return false;
      // Bounding by the value's size keeps text without a NUL from being read past its end.
      const size_t length = strnlen(reinterpret_cast<const char*>(entry.value.data()), entry.value.size());
      const std::u16string text =
          pc::ToUtf16(std::string_view(reinterpret_cast<const char*>(entry.value.data()), length));
      // One unit is reserved for the terminator and longer text is cut: 9 bytes hold 3 units plus
      // the NUL.
      const size_t units = std::min(text.size(), room / 2 - 1);
      std::memcpy(out, text.data(), units * 2);
      out[units * 2] = out[units * 2 + 1] = 0;
      return true;
    }
    case codecs::kExifShort:
    case codecs::kExifSShort:
    case codecs::kExifLong:
    case codecs::kExifSLong: {
      const size_t natural = codecs::ExifTypeSize(entry.type);
      const size_t width = std::min(room, size_t{4});
      if (width == 0 || entry.value.size() < natural) return false;
      int64_t v = ReadLe(entry.value.data(), natural);
      // The sign is extended before the copy, so a stored signed short 0xFFFE fills a 4-byte
      // buffer as -2, not 65534.
      if (entry.type == codecs::kExifSShort) v = int16_t(v);
      if (entry.type == codecs::kExifSLong) v = int32_t(v);
      for (size_t i = 0; i < width; ++i) out[i] = uint8_t(uint64_t(v) >> (8 * i));
      return true;
    }
    case codecs::kExifRational:
    case codecs::kExifSRational:
      if (room < 8 || entry.value.size() < 8) return false;
      std::memcpy(out, entry.value.data(), 8);
      return true;
    default:
      std::memcpy(out, entry.value.data(), std::min(room, entry.value.size()));
      return true;
  }
}

}  // namespace

bool Picture::SetProperty(int32_t id, const void* data, int32_t byteCount) {
  if (!data) return false;
  if (id == kPropExifThumbnail) {
    // byteCount is not consulted on this route, so data must point to a whole descriptor.
    const auto* d = static_cast<const ExifThumbnailDescriptor*>(data);
    if (d->bitsPerPixel != 24 || !d->pixels || d->width <= 0 || d->height <= 0 || d->stride < d->width * 3)
      return false;
    codecs::EncodeOptions options;
    options.jpegQuality = kPropertiesThumbnailQuality;
    std::vector<uint8_t> jpeg;
    if (codecs::EncodeImage({d->pixels, d->width, d->height, d->stride, 24}, options, jpeg) != codecs::kImageOk)
      return false;
    // Replaced only after encoding succeeds, so a failure keeps the previous thumbnail.
    exif_.thumbnailJpeg = std::move(jpeg);
    thumbnailIsCurrent_ = true;
    return true;
  }
  const std::optional<PropertyTag> tag = PropertyTagFor(id);
  if (!tag || byteCount < 0) return false;
  ExifEntry entry;
  if (!EntryFromValue(*tag, data, byteCount, entry)) return false;
  exif_.Set(std::move(entry));
  // Runs after Set because ResolutionDpi reads the stored entries. A change of unit alone also
  // alters what the two numbers mean.
  if (id == kPropXResolution || id == kPropYResolution || id == kPropResolutionUnit) {
    double x = 0, y = 0;
    if (exif_.ResolutionDpi(x, y)) SetDpi(x, y);
  }
  return true;
}

bool Picture::GetProperty(int32_t id, void* buffer, int32_t size) const {
  if (!buffer || size <= 0) return false;
  if (id == kPropImageWidth || id == kPropImageHeight) {
    const int32_t value = id == kPropImageWidth ? storedWidth_ : storedHeight_;
    if (value <= 0 || size < 4) return false;
    std::memcpy(buffer, &value, 4);
    return true;
  }
  const std::optional<PropertyTag> tag = PropertyTagFor(id);
  if (!tag) return false;
  const ExifEntry* entry = exif_.Find(tag->ifd, tag->tag);
  return entry && ValueFromEntry(*entry, buffer, size);
}

}  // namespace qim
