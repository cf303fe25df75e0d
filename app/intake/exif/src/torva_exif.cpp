/*
 * Reads a sequence number and a direction from the maker note of a TIF or JPG photo.
 * GetExifInformation picks the reader by file extension; GetExifJpg checks the JPEG head and
 * passes on to GetExifTif, which goes from the first directory to the EXIF directory and from
 * there to the maker note. Results land in static members shared by all callers, so the next
 * successful read overwrites them. The byte order and the time text can change even when the
 * result is 0.
 */
#include "app/intake/exif/torva_exif.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

// Holds 1 after an "MM" header, meaning high byte first, and 0 after "II".
int32_t TORVAEXIF::bLittleEndian = 0;
int32_t TORVAEXIF::lSequenceNumber = 0;
int32_t TORVAEXIF::lDirection = 0;
char TORVAEXIF::szTimeInformation[21] = {};

namespace {

constexpr size_t kExtensionCapacity = 256;
constexpr uint16_t kTagDateTime = 306;
constexpr uint16_t kTagExifPointer = 34665;
constexpr uint16_t kTagMakerNote = 37500;
constexpr uint16_t kTagAssistName = 143;
constexpr uint16_t kTagAssistRecord = 155;
// The start marker takes 2 bytes, the APP1 marker and its length 4, and the "Exif" name with its
// two zeros 6, so the TIFF header begins at 12.
constexpr long kJpegTiffStart = 12;

// Reads inside the file only: every position and count is checked against its size first.
class BoundedFile {
 public:
  explicit BoundedFile(FILE* file) : file_(file) {
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      size_ = end > 0 ? int64_t(end) : 0;
    }
  }

  bool Read(int64_t position, void* out, size_t count) const {
    // Subtracting the count from the size avoids a sum that could overflow. In a 100-byte file a
    // 4-byte read may start at 96 at the latest. With no file the size stays 0, so such a read
    // fails here.
    if (!file_ || position < 0 || int64_t(count) > size_ || position > size_ - int64_t(count)) return false;
    if (std::fseek(file_, long(position), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file_) == count;
  }

  // Values in the file's byte order.
  bool U16(int64_t position, bool bigEndian, uint16_t& value) const {
    uint8_t b[2];
    if (!Read(position, b, 2)) return false;
    value = bigEndian ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
    return true;
  }
  bool U32(int64_t position, bool bigEndian, uint32_t& value) const {
    uint8_t b[4];
    if (!Read(position, b, 4)) return false;
    value = bigEndian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                      : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    return true;
  }

 private:
  FILE* file_;
  int64_t size_ = 0;
};

struct DirEntry {
  uint16_t tag = 0, type = 0;
  uint32_t count = 0, value = 0;
  uint8_t raw[4] = {};  // the value field as stored
};

bool ReadEntry(const BoundedFile& f, int64_t position, bool bigEndian, DirEntry& e) {
  return f.U16(position, bigEndian, e.tag) && f.U16(position + 2, bigEndian, e.type) &&
         f.U32(position + 4, bigEndian, e.count) && f.U32(position + 8, bigEndian, e.value) &&
         f.Read(position + 8, e.raw, 4);
}

// Equal ignoring case, up to the first zero byte of either, over at most `count` bytes.
bool SameText(const uint8_t* bytes, const char* text, size_t count) {
  return ::strncasecmp(reinterpret_cast<const char*>(bytes), text, count) == 0;
}

// The directory's entry position where `tag` is found, else -1.
int64_t FindEntry(const BoundedFile& f, int64_t directory, bool bigEndian, uint16_t tag, DirEntry& found) {
  uint16_t count = 0;
  if (!f.U16(directory, bigEndian, count)) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    // A directory is a 2-byte count followed by 12-byte entries: with the directory at 100, the
    // entry at index 3 starts at 138.
    const int64_t position = directory + 2 + 12 * int64_t(i);
    if (!ReadEntry(f, position, bigEndian, found)) return -1;
    if (found.tag == tag) return position;
  }
  return -1;
}

}  // namespace

// The extension buffer must hold 256 bytes, since up to 255 characters and a terminator are
// written. It is emptied first, so a path without an extension leaves "". The search stops short
// of index 0, so a dot there doesn't count.
int32_t TORVAEXIF::GetFileExt(const char* path, char* extension) {
  if (extension) extension[0] = 0;
  if (!path || !extension) return 0;
  const size_t length = std::strlen(path);
  for (size_t i = length; i-- > 1;) {
    if (path[i] == '\\') return 0;
    if (path[i] == '.') {
      const size_t n = std::min(length - i - 1, kExtensionCapacity - 1);
      std::memcpy(extension, path + i + 1, n);
      extension[n] = 0;
      return 1;
    }
  }
  return 0;
}

int32_t TORVAEXIF::GetExifInformation(const char* path) {
  if (!path) return 0;
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  char extension[kExtensionCapacity] = {};
  GetFileExt(path, extension);
  int32_t result = 0;
  if (::strcasecmp(extension, "TIF") == 0)
    result = GetExifTif(file, 0);
  else if (::strcasecmp(extension, "JPG") == 0)
    result = GetExifJpg(file);
  std::fclose(file);
  return result;
}

int32_t TORVAEXIF::GetExifJpg(FILE* file) {
  const BoundedFile f(file);
  uint8_t head[12] = {};
  if (!f.Read(0, head, sizeof head)) return 0;
  if (head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF || head[3] != 0xE1) return 0;
  // The seventh byte stays zero to end the text. The comparison stops at the first zero, so "Exif"
  // followed by two zero bytes matches.
  uint8_t name[7] = {};
  std::memcpy(name, head + 6, 6);
  if (!SameText(name, "EXIF", 6)) return 0;
  return GetExifTif(file, kJpegTiffStart);
}

int32_t TORVAEXIF::GetExifTif(FILE* file, long base) {
  const BoundedFile f(file);
  uint8_t order[2] = {};
  if (!f.Read(base, order, 2)) return 0;
  if (order[0] == 'M' && order[1] == 'M')
    bLittleEndian = 1;
  else if (order[0] == 'I' && order[1] == 'I')
    bLittleEndian = 0;
  else
    return 0;
  const bool big = bLittleEndian == 1;
  uint16_t magic = 0;
  uint32_t first = 0;
  if (!f.U16(base + 2, big, magic) || magic != 42 || !f.U32(base + 4, big, first)) return 0;

  // First directory: the time (when it comes before the EXIF pointer) and the EXIF pointer.
  const int64_t directory = int64_t(base) + first;
  uint16_t count = 0;
  if (!f.U16(directory, big, count)) return 0;
  int64_t exifDirectory = -1;
  for (uint32_t i = 0; i < count && exifDirectory < 0; ++i) {
    DirEntry e;
    if (!ReadEntry(f, directory + 2 + 12 * int64_t(i), big, e)) return 0;
    if (e.tag == kTagDateTime) {
      char time[20];
      if (!f.Read(int64_t(base) + e.value, time, sizeof time)) return 0;
      std::memcpy(szTimeInformation, time, sizeof time);
      szTimeInformation[20] = 0;
    } else if (e.tag == kTagExifPointer) {
      exifDirectory = int64_t(base) + e.value;
    }
  }
  if (exifDirectory < 0) return 0;

  DirEntry makerEntry;
  if (FindEntry(f, exifDirectory, big, kTagMakerNote, makerEntry) < 0) return 0;
  const int64_t note = int64_t(base) + makerEntry.value;
  uint8_t signature[7] = {};
  uint16_t version = 0;
  if (!f.Read(note, signature, 6) || !SameText(signature, "TORVA", 6)) return 0;
  if (!f.U16(note + 6, big, version) || version != 2) return 0;
  const int64_t noteBase = note + 10;  // the embedded TIFF header the note's offsets count from
  // The embedded header is 8 bytes long and the directory is taken to follow it directly; the
  // header's own offset isn't read.
  const int64_t noteDirectory = noteBase + 8;
  uint16_t noteCount = 0;
  if (!f.U16(noteDirectory, big, noteCount)) return 0;
  for (uint32_t i = 0; i < noteCount; ++i) {
    DirEntry e;
    if (!ReadEntry(f, noteDirectory + 2 + 12 * int64_t(i), big, e)) return 0;
    if (e.tag == kTagAssistName) {
      uint8_t text[17] = {};
      // The 16 bytes include the zero after the 15 characters, so a longer name with the same
      // beginning doesn't match. Any other name ends the read with 0.
      if (!f.Read(noteBase + e.value, text, 16) || !SameText(text, "PANORAMA ASSIST", 16)) return 0;
    } else if (e.tag == kTagAssistRecord) {
      // Type 1 values are single bytes inside the entry, so they come from raw and need no byte
      // order. Type 3 values are two 16-bit numbers read at the offset that the entry holds.
      if (e.type == 1) {
        lSequenceNumber = e.raw[0];
        lDirection = e.raw[1];
        return 1;
      }
      if (e.type == 3) {
        uint16_t sequence = 0, direction = 0;
        if (!f.U16(noteBase + e.value, big, sequence) || !f.U16(noteBase + e.value + 2, big, direction)) return 0;
        lSequenceNumber = sequence;
        lDirection = direction;
        return 1;
      }
      return 0;
    }
  }
  return 0;
}
