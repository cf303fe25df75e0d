// EXIF metadata: a flat list of tags per directory, read from and written to the TIFF structure
// that JPEG APP1 segments and TIFF files carry. Values are kept little-endian in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qim::codecs {

enum class ExifIfd : uint8_t { kPrimary = 0, kExif = 1, kGps = 2, kInterop = 3, kThumbnail = 4 };

enum ExifType : uint16_t {
  kExifByte = 1,
  kExifAscii = 2,
  kExifShort = 3,
  kExifLong = 4,
  kExifRational = 5,
  kExifSByte = 6,
  kExifUndefined = 7,
  kExifSShort = 8,
  kExifSLong = 9,
  kExifSRational = 10,
  kExifFloat = 11,
  kExifDouble = 12,
};

// Tags this system reads or writes by name.
namespace exif_tag {
inline constexpr uint16_t kMake = 0x010F;
inline constexpr uint16_t kModel = 0x0110;
inline constexpr uint16_t kOrientation = 0x0112;
inline constexpr uint16_t kXResolution = 0x011A;
inline constexpr uint16_t kYResolution = 0x011B;
inline constexpr uint16_t kResolutionUnit = 0x0128;
inline constexpr uint16_t kSoftware = 0x0131;
inline constexpr uint16_t kDateTime = 0x0132;
inline constexpr uint16_t kCompression = 0x0103;
inline constexpr uint16_t kExposureTime = 0x829A;
inline constexpr uint16_t kFNumber = 0x829D;
inline constexpr uint16_t kIsoSpeed = 0x8827;
inline constexpr uint16_t kDateTimeOriginal = 0x9003;
inline constexpr uint16_t kFocalLength = 0x920A;
inline constexpr uint16_t kPixelXDimension = 0xA002;
inline constexpr uint16_t kPixelYDimension = 0xA003;
inline constexpr uint16_t kLensModel = 0xA434;
inline constexpr uint16_t kLensMake = 0xA433;
}  // namespace exif_tag

size_t ExifTypeSize(uint16_t type);  // bytes of one element; 0 for an unknown type

struct ExifEntry {
  ExifIfd ifd = ExifIfd::kPrimary;
  uint16_t tag = 0;
  uint16_t type = kExifUndefined;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // count x ExifTypeSize(type) bytes, little-endian elements
};

struct ExifRational {
  int64_t numerator = 0;
  int64_t denominator = 0;
};

class ExifData {
 public:
  bool empty() const { return entries_.empty() && thumbnailJpeg.empty(); }
  const std::vector<ExifEntry>& entries() const { return entries_; }

  const ExifEntry* Find(ExifIfd ifd, uint16_t tag) const;
  void Set(ExifEntry entry);  // replaces an entry of the same directory and tag
  void Remove(ExifIfd ifd, uint16_t tag);
  void Clear();

  void SetAscii(ExifIfd ifd, uint16_t tag, const std::string& text);
  void SetShort(ExifIfd ifd, uint16_t tag, uint16_t value);
  void SetLong(ExifIfd ifd, uint16_t tag, uint32_t value);
  void SetRational(ExifIfd ifd, uint16_t tag, uint32_t numerator, uint32_t denominator);

  // Text up to its first NUL; nullopt when missing or not text.
  std::optional<std::string> GetAscii(ExifIfd ifd, uint16_t tag) const;
  // First element of a BYTE, SHORT, LONG (or signed) entry.
  std::optional<int64_t> GetInteger(ExifIfd ifd, uint16_t tag) const;
  std::optional<ExifRational> GetRational(ExifIfd ifd, uint16_t tag) const;

  // 1..8 when present and valid, else 0.
  int Orientation() const;
  // Resolution in dots per inch from XResolution, YResolution and ResolutionUnit; false when
  // missing, zero, or in no physical unit.
  bool ResolutionDpi(double& xDpi, double& yDpi) const;

  // The compressed JPEG thumbnail of the second directory; empty when none.
  std::vector<uint8_t> thumbnailJpeg;

 private:
  std::vector<ExifEntry> entries_;
};

// Reads a TIFF structure (starting at its "II"/"MM" header). Image-structure tags of TIFF files
// (strips, tiles, sample layout) are skipped. Returns 0, or kErrUnreadableImage when the header
// is not a TIFF header; damaged directories are read as far as they are sound.
int ParseExif(const uint8_t* data, size_t size, ExifData& out);
// Finds the EXIF TIFF structure inside a JPEG APP1 payload ("Exif\0\0" then TIFF); same results.
int ParseExifApp1(const uint8_t* data, size_t size, ExifData& out);

// Writes a little-endian TIFF structure holding every entry and the thumbnail.
std::vector<uint8_t> SerializeExif(const ExifData& exif);

}  // namespace qim::codecs
