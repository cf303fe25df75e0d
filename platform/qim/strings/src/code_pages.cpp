// Wide to narrow conversion for the code pages the string classes use.
#include <cstring>
#include <string>

#include "latin1.h"
#include "qim/pc/utf.h"
#include "qim/strings/qim_string.h"

namespace qim {

namespace {

// Windows Latin-1: 0x80-0x9F hold typographic characters; the five bytes
// left undefined there map to the C1 controls of the same value.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The position plus 0x80 is the byte, so the order of entries matters: decoding indexes the table
// and encoding searches it.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The count must match the table's size, as nothing marks its end.
int FindHigh(const char16_t* table, int count, char16_t c) {
  for (int i = 0; i < count; ++i)
    if (table[i] == c) return i;
  return -1;
}

// Appends the narrow form of c; false when the code page has none.
bool EncodeSingleByte(uint32_t codePage, char16_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return true;
  }
  int index = -1;
  if (codePage == kCodePageLatin1) {
    // These characters have the same value in both forms and need no table.
    if (c >= 0xA0 && c <= 0xFF) {
      out.push_back(static_cast<char>(c));
      return true;
    }
    index = FindHigh(kCp1252High, 32, c);
  } else {
    index = FindHigh(kMacRomanHigh, 128, c);
  }
  if (index < 0) return false;
  // For example, U+2122 is at index 25 of the Latin-1 table and becomes 0x99, but at index 42 of
  // the Mac Roman one, where it becomes 0xAA.
  out.push_back(static_cast<char>(0x80 + index));
  return true;
}

// The single-byte path stops at the first character without a narrow form and leaves the part
// before it in out, so callers must ignore out on false. Surrogates are looked up one unit at a
// time and are in neither table, so they fail too.
bool Encode(uint32_t codePage, std::u16string_view text, std::string& out) {
  if (codePage == kCodePageUtf8) return pc::Utf16ToUtf8(text, out);
  out.clear();
  out.reserve(text.size());
  for (char16_t c : text)
    if (!EncodeSingleByte(codePage, c, out)) return false;
  return true;
}

}  // namespace

char16_t Latin1ToWide(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
  return c;
}

std::u16string DecodeCodePage(uint32_t codePage, std::string_view bytes) {
  if (codePage == kCodePageUtf8) return pc::ToUtf16(bytes);
  std::u16string out;
  out.reserve(bytes.size());
  for (const char b : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and index
    // outside the tables.
    const auto c = static_cast<unsigned char>(b);
    if (codePage == kCodePageLatin1)
      out.push_back(Latin1ToWide(c));
    else
      out.push_back(c < 0x80 ? char16_t(c) : kMacRomanHigh[c - 0x80]);
  }
  return out;
}

// The unnamed parameters are ignored: no default character is substituted, and usedDefaultChar is
// never written.
int WideCharToMultiByte(uint32_t codePage, uint32_t, const char16_t* text, int length, char* out, int size, const char*,
                        int*) {
  // A null text counts as empty even when a length is given.
  if (!text) length = 0;
  if (length < 0) length = static_cast<int>(std::char_traits<char16_t>::length(text));
  // Answered before out is looked at, so out may be null here. Three bytes per unit is enough for
  // UTF-8, where a surrogate pair takes four bytes for two units.
  if (size == 0) return 3 * length + 3;
  if (!out || size < 0) return 0;
  // Clearing first provides the terminator and also the empty result when the conversion fails.
  std::memset(out, 0, static_cast<std::size_t>(size));
  std::string narrow;
  // A size equal to the text's length is refused because the terminator needs a byte: "abc" fits
  // in 4 bytes, while 3 give an empty out and the answer 1.
  if (!Encode(codePage, std::u16string_view(text ? text : u"", static_cast<std::size_t>(length)), narrow) ||
      narrow.size() >= static_cast<std::size_t>(size))
    return 1;
  std::memcpy(out, narrow.data(), narrow.size());
  return static_cast<int>(narrow.size()) + 1;
}

}  // namespace qim
