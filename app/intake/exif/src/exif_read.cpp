/*
 * Turns a picture's EXIF properties into a table of display names and values, looked up by id.
 * Both ImportExifInfo overloads empty the table first. GetExifProperties then walks kRows in
 * order, lets FormatRow read and format each property, and stores heap copies of the name and the
 * value in map_. A row whose property can't be read leaves no entry, while one that is read but
 * has nothing to show gets an entry with a null value. The table owns those arrays, so the
 * pointers it hands out last only until the next import or the table's destruction.
 */
#include "app/intake/exif/exif_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "exif_text.h"
#include "qim/pc/utf.h"

namespace {

enum class Format {
  kVersionBytes,   // four bytes, each a character
  kText,           // the text as read
  kDate,           // "YYYY:MM:DD hh:mm:ss" shown as "YYYY-MM-DD hh:mm:ss"
  kExposureTime,   // ExposureTime with its unit
  kFNumber,        // FNumber
  kInteger,        // "%d"
  kBias,           // exposure compensation
  kFocalLength,    // "%.1f mm"
  kBitsPerPixel,   // "%.1f bits per pixel"
  kRationalValue,  // integer, one decimal or two decimals
  kEnum,           // a string resource by value
  kEnumByte,       // the same for a one-byte value
  kFlash,          // lowest bit
  kComment,        // coded comment
};

struct EnumValue {
  int32_t value;
  int32_t stringId;
};

struct Row {
  // Differs from property in two rows: 11512 reads 11501 and 11513 reads 11502, so one property
  // can fill two entries.
  uint32_t id;       // the table's key
  int32_t property;  // the property read
  Format format;
  // An initializer_list doesn't own its elements. They live as long as kRows because that array is
  // a namespace-scope aggregate initialised in place.
  std::initializer_list<EnumValue> values = {};
};

// One enumerated value and its string; value -1 stands for every value not listed.
constexpr EnumValue E(int32_t value, int32_t stringId) {
  return {value, stringId};
}

// The order is part of the data: the row at index i takes its name from string 112 + i. Row 11502
// stands at index 6 and so is named by string 118. Inserting, removing or moving a row shifts the
// names of the rows behind it unless the string resources change in step.
const Row kRows[] = {
    {11507, 11507, Format::kVersionBytes},
    {11007, 11007, Format::kText},
    {11008, 11008, Format::kText},
    {11019, 11019, Format::kText},
    {11020, 11020, Format::kDate},
    {11501, 11501, Format::kExposureTime},
    {11502, 11502, Format::kFNumber},
    {11503,
     11503,
     Format::kEnum,
     {E(1, 41), E(2, 42), E(3, 43), E(4, 44), E(5, 45), E(6, 46), E(7, 47), E(8, 48), E(-1, 49)}},
    {11505, 11505, Format::kInteger},
    {11508, 11508, Format::kDate},
    {11509, 11509, Format::kDate},
    {11512, 11501, Format::kExposureTime},
    {11513, 11502, Format::kFNumber},
    {11515, 11515, Format::kBias},
    {11518, 11518, Format::kEnum, {E(0, 50), E(1, 51), E(2, 52), E(3, 53), E(4, 54), E(5, 55), E(6, 56), E(255, 57)}},
    {11520, 11520, Format::kFlash},
    {11521, 11521, Format::kFocalLength},
    {11557, 11557, Format::kText},
    {11528, 11528, Format::kEnum, {E(1, 61), E(65535, 62)}},
    {11541, 11541, Format::kEnumByte, {E(1, 63), E(2, 64), E(3, 65)}},
    {11021, 11021, Format::kText},
    {11550, 11550, Format::kEnum, {E(0, 66), E(1, 67), E(2, 68), E(3, 69)}},
    {11546, 11546, Format::kEnum, {E(0, 70), E(1, 71), E(2, 72)}},
    {11523, 11523, Format::kComment},
    {11511, 11511, Format::kBitsPerPixel},
    {11519, 11519, Format::kEnum, {E(0, 74), E(1, 75), E(2, 76), E(3, 77), E(10, 78)}},
    {11539, 11539, Format::kRationalValue},
    {11545, 11545, Format::kEnum, {E(0, 79), E(1, 80)}},
    {11547, 11547, Format::kEnum, {E(0, 81), E(1, 82)}},
    {11548, 11548, Format::kRationalValue},
    {11551, 11551, Format::kEnum, {E(0, 83), E(1, 84), E(2, 85), E(3, 86), E(4, 87)}},
    {11514, 11514, Format::kRationalValue},
    {11552, 11552, Format::kEnum, {E(0, 88), E(1, 89), E(2, 90)}},
    {11553, 11553, Format::kEnum, {E(0, 91), E(1, 92), E(2, 93)}},
    {11554, 11554, Format::kEnum, {E(0, 94), E(1, 95), E(2, 96)}},
    {11555, 11555, Format::kText},
    {11544, 11544, Format::kEnum, {E(2, 97), E(3, 98), E(4, 99)}},
    {11517, 11517, Format::kRationalValue},
    {11556, 11556, Format::kEnum, {E(0, 100), E(1, 101), E(2, 102), E(3, 103)}},
    {11516, 11516, Format::kRationalValue},
    {11533, 11533, Format::kRationalValue},
    {11540, 11540, Format::kEnum, {E(1, 105), E(2, 106), E(3, 107), E(4, 108), E(5, 109), E(6, 110), E(7, 111)}},
    {11542, 11542, Format::kEnum, {E(1, 104)}},
};
// The 43 rows use name strings 112 to 154, so a change in the row count stops the build until the
// names have been considered too.
static_assert(std::size(kRows) == 43);
constexpr int32_t kFirstNameId = 112;

std::u16string Wide(const char* text) {
  return qim::pc::ToUtf16(text);
}

// Output is cut at 127 characters. The arguments go through C varargs, so their types must match
// the format exactly, which is why callers cast to long long for "%lld".
std::u16string Printf(const char* format, auto... args) {
  char out[128] = {};
  std::snprintf(out, sizeof out, format, args...);
  return Wide(out);
}

// Takes the property as two signed 32-bit words, numerator first. On failure n and d stay as they
// were. A zero denominator is passed on as read, so each caller has to deal with it before
// dividing.
bool ReadRational(const qim::Picture& picture, int32_t id, int32_t& n, int32_t& d) {
  int32_t words[2] = {};
  if (!picture.GetProperty(id, words, sizeof words)) return false;
  n = words[0], d = words[1];
  return true;
}

// The value text of one row; false when the picture lacks the property (or the comment's code
// is unknown). An empty text means an entry without a value.
bool FormatRow(const qim::Picture& picture, const Row& row, std::u16string& value) {
  switch (row.format) {
    case Format::kVersionBytes: {
      uint8_t bytes[4] = {};
      if (!picture.GetProperty(row.property, bytes, sizeof bytes)) return false;
      // A zero byte adds nothing, since the formatted text then ends before its first character.
      // The bytes '0', '2', '2', '1' give "0221".
      for (uint8_t b : bytes) value += Printf("%c", b);
      return true;
    }
    case Format::kText: {
      char16_t text[1024] = {};
      if (!picture.GetProperty(row.property, text, sizeof text)) return false;
      // GetProperty is offered the whole buffer, so the last unit is forced to zero before the
      // array is used as a terminated string.
      text[1023] = 0;
      value = text;
      return true;
    }
    case Format::kDate: {
      char16_t text[1024] = {};
      if (!picture.GetProperty(row.property, text, sizeof text)) return false;
      text[1023] = 0;
      int f[6] = {};
      const std::string narrow = quillora::intake::Narrow(text);
      // Needs all six numbers. "2007:05:01" alone stops the scan at three, so the value stays
      // empty and the row is listed without one.
      if (std::sscanf(narrow.c_str(), "%d:%d:%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) == 6)
        value = Printf("%04d-%02d-%02d %02d:%02d:%02d", f[0], f[1], f[2], f[3], f[4], f[5]);
      return true;
    }
    case Format::kExposureTime: {
      int32_t n = 0, d = 0;
      if (!ReadRational(picture, row.property, n, d)) return false;
      const std::string time = quillora::intake::ExposureTimeText(n, d);
      // The unit is added only to a time that exists; otherwise a zero denominator would show the
      // unit by itself.
      if (!time.empty()) value = Wide((time + " " + quillora::intake::Narrow(ResString(40))).c_str());
      return true;
    }
    case Format::kFNumber: {
      int32_t n = 0, d = 0;
      if (!ReadRational(picture, row.property, n, d)) return false;
      value = Wide(quillora::intake::FNumberText(n, d).c_str());
      return true;
    }
    case Format::kInteger: {
      uint16_t v = 0;
      if (!picture.GetProperty(row.property, &v, sizeof v)) return false;
      value = Printf("%d", int(v));
      return true;
    }
    case Format::kBias: {
      int32_t n = 0, d = 0;
      if (!ReadRational(picture, row.property, n, d)) return false;
      value = Wide(quillora::intake::ExposureBiasText(n, d).c_str());
      return true;
    }
    case Format::kFocalLength:
    case Format::kBitsPerPixel: {
      int32_t n = 0, d = 0;
      if (!ReadRational(picture, row.property, n, d)) return false;
      // Returning true here lists the row without a value and keeps the division below from seeing
      // a zero.
      if (d == 0) return true;
      const bool focal = row.format == Format::kFocalLength;
      const std::string unit = quillora::intake::Narrow(ResString(focal ? 60 : 73));
      // The focal length is divided in float and the other value in double, which can change the
      // printed decimal: 1805/100 gives "18.0" in float but "18.1" in double.
      const double v = focal ? double(float(n) / float(d)) : double(n) / double(d);
      value = Printf("%.1f %s", v, unit.c_str());
      return true;
    }
    case Format::kRationalValue: {
      int32_t n = 0, d = 0;
      if (!ReadRational(picture, row.property, n, d)) return false;
      // In 64 bits the lowest int32 value divided by -1 still fits, where 32-bit / and % would
      // overflow. The cases below give "3" for 30/10, "2.5" for 25/10, "0.33" for 1/3 and, with a
      // zero denominator, the bare numerator: "7" for 7/0.
      const int64_t num = n, den = d;
      if (den != 0 && num % den == 0)
        value = Printf("%lld", static_cast<long long>(num / den));
      else if (den == 10)
        value = Printf("%.1f", double(num) / double(den));
      else if (den == 0)
        value = Printf("%d", n);
      else
        value = Printf("%.2f", double(num) / double(den));
      return true;
    }
    case Format::kEnum:
    case Format::kEnumByte: {
      int32_t v = 0;
      // The value is read at its exact width and widened without a sign, so v is never negative
      // and can't match the -1 entry by accident. A stored 65535 stays 65535.
      if (row.format == Format::kEnumByte) {
        uint8_t byte = 0;
        if (!picture.GetProperty(row.property, &byte, sizeof byte)) return false;
        v = byte;
      } else {
        uint16_t word = 0;
        if (!picture.GetProperty(row.property, &word, sizeof word)) return false;
        v = word;
      }
      // Remembers the -1 entry while the search goes on, so that entry may stand anywhere in the
      // list. Row 11503 with value 9 falls back to string 49. Row 11547 with value 2 has no such
      // entry, so its value stays empty.
      int32_t other = 0;
      for (const EnumValue& e : row.values) {
        if (e.value == v) {
          value = ResString(e.stringId);
          return true;
        }
        if (e.value == -1) other = e.stringId;
      }
      if (other) value = ResString(other);
      return true;
    }
    case Format::kFlash: {
      uint16_t v = 0;
      if (!picture.GetProperty(row.property, &v, sizeof v)) return false;
      value = ResString((v & 1) ? 58 : 59);
      return true;
    }
    case Format::kComment: {
      uint8_t bytes[2048] = {};
      // The last two bytes are held back and stay zero, which ends both an 8-bit and a 16-bit text
      // that fills the rest. The first eight bytes name the character code and the text starts
      // behind them.
      if (!picture.GetProperty(row.property, bytes, sizeof bytes - 2)) return false;
      if (std::memcmp(bytes, "ASCII\0\0\0", 8) == 0) {
        value = Wide(reinterpret_cast<const char*>(bytes + 8));
        return true;
      }
      if (std::memcmp(bytes, "UNICODE\0", 8) == 0) {
        for (size_t i = 8; i + 1 < sizeof bytes; i += 2) {
          char16_t unit = 0;
          // Copied out because reading the byte array through a char16_t pointer would break the
          // aliasing rules.
          std::memcpy(&unit, bytes + i, 2);
          if (!unit) break;
          value += unit;
        }
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

// The first call has no buffer and supplies the length that sizes the array, with one more unit
// for the terminator. The caller frees the result with delete[]; null means no text, no memory or
// a failed second load.
char16_t* NewStringFromRes(int32_t id) {
  const int32_t length = ResLoadString(id, nullptr, 1024);
  if (length <= 0) return nullptr;
  auto* text = new (std::nothrow) char16_t[size_t(length) + 1];
  if (!text) return nullptr;
  text[0] = 0;
  if (ResLoadString(id, text, length + 1) <= 0) {
    delete[] text;
    return nullptr;
  }
  return text;
}

// Null and empty text both give null, which is how an entry without a value comes to hold a null
// pointer. The copy includes the terminator and is freed with delete[].
char16_t* NewStringFromStr(const char16_t* text) {
  if (!text || !*text) return nullptr;
  const size_t length = std::char_traits<char16_t>::length(text);
  auto* copy = new (std::nothrow) char16_t[length + 1];
  if (!copy) return nullptr;
  std::copy_n(text, length + 1, copy);
  return copy;
}

CEXifRead::CEXifRead() = default;

CEXifRead::~CEXifRead() {
  ReleaseImagePropMap();
}

// The old entries go before the file is tried, so a null path or a file that doesn't open returns
// false and leaves the table empty.
bool CEXifRead::ImportExifInfo(const char* path) {
  ReleaseImagePropMap();
  long error = 0;
  qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(path ? OpenImgFile(path, &error) : nullptr);
  if (!picture) return false;
  GetExifProperties(information_, picture.get());
  return true;
}

// True means only that a picture was given; the table may still be empty. The texts are copied, so
// the picture isn't needed after the call.
bool CEXifRead::ImportExifInfo(const qim::Picture* picture) {
  ReleaseImagePropMap();
  if (!picture) return false;
  GetExifProperties(information_, picture);
  return true;
}

void CEXifRead::GetExifProperties(const void* information, const qim::Picture* picture) {
  if (!information && !picture) return;
  if (!picture) return;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    std::u16string value;
    if (!FormatRow(*picture, row, value)) continue;
    // Tested before the strings are allocated: emplace would refuse a repeated id, and the two new
    // arrays would then have no owner.
    if (map_.count(row.id)) continue;
    _tagIMAGE_PROPERTY property;
    // The index i also counts the rows that were skipped, so names stay matched to their rows
    // whatever the picture lacks.
    property.name = NewStringFromRes(kFirstNameId + int32_t(i));
    property.value = NewStringFromStr(value.c_str());
    map_.emplace(row.id, property);
  }
}

const char16_t* CEXifRead::GetPropNameByID(uint32_t id) const {
  const auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second.name;
}

// Null means either no entry or an entry without a value. GetPropNameByID tells the two apart as
// long as the name string could be loaded.
const char16_t* CEXifRead::GetPropValueByID(uint32_t id) const {
  const auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second.value;
}

// The map holds raw pointers, so the arrays must be freed before clear() drops them. The cleared
// map can be filled again, and a second call does nothing.
void CEXifRead::ReleaseImagePropMap() {
  for (auto& [id, property] : map_) {
    delete[] property.name;
    delete[] property.value;
  }
  map_.clear();
}
