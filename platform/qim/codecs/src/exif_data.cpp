/*
 * Keeps EXIF fields as a flat list of entries, each found by directory and tag, with the value
 * held as raw little-endian bytes. The setters build such an entry and hand it to Set, which
 * replaces an entry with the same directory and tag. The typed getters look an entry up with Find
 * and decode its bytes by the stored type, giving nothing when the type does not suit. Orientation
 * and ResolutionDpi build on those getters and report unusable fields as 0 or false.
 */
#include <algorithm>
#include <cstring>

#include "qim/codecs/exif.h"

namespace qim::codecs {

// Size of one element, not of the whole value; a rational takes 8 because it is two 32-bit halves.
// The directory reader skips entries whose type gives 0 here.
size_t ExifTypeSize(uint16_t type) {
  switch (type) {
    case kExifByte:
    case kExifAscii:
    case kExifSByte:
    case kExifUndefined:
      return 1;
    case kExifShort:
    case kExifSShort:
      return 2;
    case kExifLong:
    case kExifSLong:
    case kExifFloat:
      return 4;
    case kExifRational:
    case kExifSRational:
    case kExifDouble:
      return 8;
    default:
      return 0;
  }
}

namespace {

uint32_t ReadLe(const uint8_t* p, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

void AppendLe(std::vector<uint8_t>& out, uint32_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The pointer leads into entries_, so a later Set, Remove or Clear can leave it dangling.
const ExifEntry* ExifData::Find(ExifIfd ifd, uint16_t tag) const {
  for (const ExifEntry& e : entries_)
    if (e.ifd == ifd && e.tag == tag) return &e;
  return nullptr;
}

// A replaced entry keeps its place and a new one goes to the end, so the list is not in tag order;
// SerializeExif sorts it.
void ExifData::Set(ExifEntry entry) {
  for (ExifEntry& e : entries_) {
    if (e.ifd == entry.ifd && e.tag == entry.tag) {
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

void ExifData::Remove(ExifIfd ifd, uint16_t tag) {
  std::erase_if(entries_, [&](const ExifEntry& e) { return e.ifd == ifd && e.tag == tag; });
}

void ExifData::Clear() {
  entries_.clear();
  thumbnailJpeg.clear();
}

void ExifData::SetAscii(ExifIfd ifd, uint16_t tag, const std::string& text) {
  // The count includes the closing zero: "abc" is stored as 4 bytes with count 4.
  ExifEntry e{ifd, tag, kExifAscii, static_cast<uint32_t>(text.size() + 1), {}};
  e.value.assign(text.begin(), text.end());
  e.value.push_back(0);
  Set(std::move(e));
}

void ExifData::SetShort(ExifIfd ifd, uint16_t tag, uint16_t value) {
  ExifEntry e{ifd, tag, kExifShort, 1, {}};
  AppendLe(e.value, value, 2);
  Set(std::move(e));
}

void ExifData::SetLong(ExifIfd ifd, uint16_t tag, uint32_t value) {
  ExifEntry e{ifd, tag, kExifLong, 1, {}};
  AppendLe(e.value, value, 4);
  Set(std::move(e));
}

void ExifData::SetRational(ExifIfd ifd, uint16_t tag, uint32_t numerator, uint32_t denominator) {
  ExifEntry e{ifd, tag, kExifRational, 1, {}};
  AppendLe(e.value, numerator, 4);
  AppendLe(e.value, denominator, 4);
  Set(std::move(e));
}

std::optional<std::string> ExifData::GetAscii(ExifIfd ifd, uint16_t tag) const {
  const ExifEntry* e = Find(ifd, tag);
  if (!e || (e->type != kExifAscii && e->type != kExifUndefined && e->type != kExifByte)) return std::nullopt;
  const auto* begin = reinterpret_cast<const char*>(e->value.data());
  // The search is bounded by the value's size because stored text may lack a closing zero.
  const size_t length = strnlen(begin, e->value.size());
  return std::string(begin, length);
}

std::optional<int64_t> ExifData::GetInteger(ExifIfd ifd, uint16_t tag) const {
  const ExifEntry* e = Find(ifd, tag);
  // Only the first element is read. A nonzero count is taken to mean that value holds at least one
  // whole element, so whoever builds an entry must keep the two in step.
  if (!e || e->count == 0) return std::nullopt;
  const uint8_t* p = e->value.data();
  switch (e->type) {
    case kExifByte:
    case kExifUndefined:
      return p[0];
    case kExifSByte:
      return static_cast<int8_t>(p[0]);
    case kExifShort:
      return ReadLe(p, 2);
    // The narrowing cast restores the sign: bytes FF FF give -1, not 65535.
    case kExifSShort:
      return static_cast<int16_t>(ReadLe(p, 2));
    case kExifLong:
      return ReadLe(p, 4);
    case kExifSLong:
      return static_cast<int32_t>(ReadLe(p, 4));
    default:
      return std::nullopt;
  }
}

std::optional<ExifRational> ExifData::GetRational(ExifIfd ifd, uint16_t tag) const {
  const ExifEntry* e = Find(ifd, tag);
  if (!e || e->count == 0) return std::nullopt;
  const uint8_t* p = e->value.data();
  if (e->type == kExifRational) return ExifRational{ReadLe(p, 4), ReadLe(p + 4, 4)};
  if (e->type == kExifSRational)
    return ExifRational{static_cast<int32_t>(ReadLe(p, 4)), static_cast<int32_t>(ReadLe(p + 4, 4))};
  return std::nullopt;
}

int ExifData::Orientation() const {
  const std::optional<int64_t> value = GetInteger(ExifIfd::kPrimary, exif_tag::kOrientation);
  return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : 0;
}

bool ExifData::ResolutionDpi(double& xDpi, double& yDpi) const {
  const auto x = GetRational(ExifIfd::kPrimary, exif_tag::kXResolution);
  const auto y = GetRational(ExifIfd::kPrimary, exif_tag::kYResolution);
  if (!x || !y || x->denominator <= 0 || y->denominator <= 0 || x->numerator <= 0 || y->numerator <= 0) return false;
  // A missing unit counts as 2, per inch.
  const int64_t unit = GetInteger(ExifIfd::kPrimary, exif_tag::kResolutionUnit).value_or(2);
  if (unit != 2 && unit != 3) return false;
  // Unit 3 is per centimetre: 118/1 becomes 299.72 dpi.
  const double perInch = unit == 3 ? 2.54 : 1.0;
  xDpi = perInch * static_cast<double>(x->numerator) / static_cast<double>(x->denominator);
  yDpi = perInch * static_cast<double>(y->numerator) / static_cast<double>(y->denominator);
  return true;
}

}  // namespace qim::codecs
