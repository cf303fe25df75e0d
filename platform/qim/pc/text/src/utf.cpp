/*
 * Converts text between UTF-8 and UTF-16 one scalar value at a time. The decoders advance the
 * position by at least one element even on failure, so the loops built on them end, and the
 * appenders encode the value into the output. The public conversions differ in how they treat a
 * failed decode: the strict pair stops, the lenient pair writes U+FFFD, and the path pair carries
 * the raw byte as a lone low surrogate. Two further functions find where a text can be cut without
 * splitting a character.
 */
#include "qim/pc/utf.h"

#include <cstdint>

namespace qim::pc {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kEscapedByte = 0xDC00;  // a path's byte outside UTF-8, as U+DC80..U+DCFF

bool isHighSurrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes one scalar value at `pos`. On success returns true, sets `cp` and
// advances `pos`. On failure advances `pos` past the maximal invalid subpart
// (at least one byte) and returns false.
bool decodeUtf8(std::string_view in, std::size_t& pos, char32_t& cp) {
  const auto byteAt = [&](std::size_t i) { return static_cast<uint8_t>(in[i]); };
  const uint8_t lead = byteAt(pos);
  if (lead < 0x80) {
    cp = lead;
    ++pos;
    return true;
  }
  int trailing = 0;
  // Bounds of the first continuation byte exclude overlong forms, surrogates
  // and values above U+10FFFF.
  uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 could only start overlong forms and F5 to FF would exceed U+10FFFF, so these leads,
  // like stray continuation bytes, fall to the last branch and are consumed alone.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return false;
  }
  ++pos;
  for (int i = 0; i < trailing; ++i) {
    if (pos >= in.size()) return false;
    const uint8_t b = byteAt(pos);
    // The offending byte is left unread because it may start the next character: in E2 82 41 the
    // failure consumes E2 82, and the next call yields 41.
    if (b < low || b > high) return false;
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return true;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200
    // give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Reads one scalar value at `pos`; false for an unpaired surrogate (one unit
// consumed).
bool decodeUtf16(std::u16string_view in, std::size_t& pos, char32_t& cp) {
  const char32_t u = in[pos++];
  if (isHighSurrogate(u)) {
    if (pos < in.size() && isLowSurrogate(in[pos])) {
      cp = 0x10000 + ((u - 0xD800) << 10) + (in[pos++] - 0xDC00);
      return true;
    }
    return false;
  }
  if (isLowSurrogate(u)) return false;
  cp = u;
  return true;
}

// Expects a scalar value: a surrogate would be encoded as three bytes without complaint, but
// decodeUtf16 yields none on success.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
  out.clear();
  out.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp = 0;
    if (!decodeUtf8(in, pos, cp)) return false;
    appendUtf16(out, cp);
  }
  return true;
}

bool Utf16ToUtf8(std::u16string_view in, std::string& out) {
  out.clear();
  // Three bytes per unit is the upper bound: a single unit takes at most three, and a surrogate
  // pair takes four for its two units.
  out.reserve(in.size() * 3);
  std::size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp = 0;
    if (!decodeUtf16(in, pos, cp)) return false;
    appendUtf8(out, cp);
  }
  return true;
}

std::u16string ToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp = 0;
    appendUtf16(out, decodeUtf8(in, pos, cp) ? cp : kReplacement);
  }
  return out;
}

std::string ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size() * 3);
  std::size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp = 0;
    appendUtf8(out, decodeUtf16(in, pos, cp) ? cp : kReplacement);
  }
  return out;
}

std::u16string PathToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    if (decodeUtf8(bytes, pos, cp)) {
      appendUtf16(out, cp);
    } else {
      out.push_back(static_cast<char16_t>(kEscapedByte + static_cast<uint8_t>(bytes[start])));
      // Goes back to escape one byte at a time even if decodeUtf8 went further, so that no byte is
      // lost: E2 82 41 becomes U+DCE2, U+DC82 and U+0041.
      pos = start + 1;
    }
  }
  return out;
}

bool Utf16ToPath(std::u16string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size() * 3);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Kept because decodeUtf16 advances pos; a failed decode has consumed exactly this unit.
    const char16_t unit = text[pos];
    char32_t cp = 0;
    if (decodeUtf16(text, pos, cp)) {
      appendUtf8(bytes, cp);
    } else if (unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF) {
      bytes.push_back(static_cast<char>(unit - kEscapedByte));
    } else {
      return false;
    }
  }
  return true;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
  // Past this test text[limit] exists and can be examined. For the bytes 61 E2 82 AC and a limit
  // of 3, the loop steps from AC over 82 to E2 and the result is 1.
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::size_t Utf16PrefixLength(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  // Only a cut between the two halves of a pair has to move; a lone surrogate stays in the prefix.
  if (n > 0 && isHighSurrogate(text[n - 1]) && isLowSurrogate(text[n])) --n;
  return n;
}

}  // namespace qim::pc
