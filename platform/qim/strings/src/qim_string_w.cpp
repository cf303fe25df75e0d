/*
 * Assigns, appends, formats and converts UTF-16 strings on top of the shared-buffer base. Wide
 * input is measured and handed to AssignCopy or ConcatInPlace; Latin-1 input is widened by
 * _mbstowcsz straight into a buffer from AllocBeforeWrite, after which ReleaseBuffer sets the
 * length. Format passes its arguments to FormatV, which prints into a temporary and assigns only a
 * finished result, so a failed format leaves the old text.
 */
#include <cstring>
#include <string>

#include "latin1.h"
#include "qim/pc/wformat.h"
#include "qim/pc/wstring.h"
#include "qim/strings/qim_string.h"

namespace {

int WideLength(const char16_t* text) {
  return text ? static_cast<int>(qim_wcslen(text)) : 0;
}

// The platform formatter takes UTF-16 for "%s", "%S" and "%c"; "%C" (a wide
// unit in the formats callers write) becomes its "%c".
std::u16string PlatformFormat(const char16_t* format) {
  std::u16string text(format);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    std::size_t j = i + 1;
    // Flags, width, precision and length modifiers are skipped to reach the conversion letter, so
    // "%-6C" becomes "%-6c".
    while (j < text.size() &&
           std::u16string_view(u"-+ #0123456789.*hlqLzjt").find(text[j]) != std::u16string_view::npos)
      ++j;
    if (j < text.size() && text[j] == u'C') text[j] = u'c';
    // In "%%C" this lands on the second percent sign, so the C after it stays literal text.
    i = j;  // past the conversion (or a second "%")
  }
  return text;
}

}  // namespace

CQimStringW::CQimStringW(const char16_t* text) {
  AssignCopy(WideLength(text), text);
}

CQimStringW& CQimStringW::operator=(const CQimStringW& source) {
  AssignFrom(source);
  return *this;
}

CQimStringW& CQimStringW::operator=(const char16_t* text) {
  AssignCopy(WideLength(text), text);
  return *this;
}

CQimStringW& CQimStringW::operator=(const char* latin1) {
  const int length = latin1 ? static_cast<int>(std::strlen(latin1)) : 0;
  if (length == 0) {
    AssignCopy(0, nullptr);
    return *this;
  }
  if (!AllocBeforeWrite(length)) return *this;
  _mbstowcsz(m_pchData, latin1, length + 1);
  ReleaseBuffer(-1);
  return *this;
}

CQimStringW& CQimStringW::operator+=(const char16_t* text) {
  ConcatInPlace(WideLength(text), text);
  return *this;
}

CQimStringW& CQimStringW::operator+=(const CQimStringW& text) {
  ConcatInPlace(text.GetLength(), text.m_pchData);
  return *this;
}

bool CQimStringW::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = FormatV(format, args);
  va_end(args);
  return ok;
}

bool CQimStringW::FormatV(const char16_t* format, va_list args) {
  // Grows the buffer until the text fits; a result shorter than the buffer
  // that still reports failure is a malformed format.
  if (!format) return false;
  const std::u16string platformFormat = PlatformFormat(format);
  constexpr std::size_t kLargest = std::size_t{1} << 24;
  // Capacities run 256, 1024, 4096 and so on up to 16777216 units, nine attempts at most.
  for (std::size_t capacity = 256; capacity <= kLargest; capacity *= 4) {
    std::u16string text(capacity, u'\0');
    va_list attempt;
    // Printing uses up a va_list, so each attempt needs a fresh copy of the arguments.
    va_copy(attempt, args);
    const int written = qim_vswprintf(text.data(), capacity, platformFormat.c_str(), attempt);
    va_end(attempt);
    if (written >= 0) {
      // The text was printed outside this string's buffer, so an argument may point into the
      // string being assigned.
      AssignCopy(written, text.data());
      return true;
    }
    // With a capacity of 256, a text shorter than 254 units shows that lack of room was not the
    // cause, and growing would not help.
    if (qim_wcslen(text.data()) + 2 < capacity) return false;
  }
  return false;
}

int CQimStringW::GetCString(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  const int count = size < GetLength() + 1 ? size : GetLength() + 1;
  _wcstombsz(buffer, m_pchData, count);
  return static_cast<int>(std::strlen(buffer)) + 1;
}

int CQimStringW::_wcstombsz(char* out, const char16_t* text, int count) {
  if (out && count == 0) return 0;
  const int written = qim::WideCharToMultiByte(qim::kCodePageLatin1, 0, text, -1, out, count);
  // written includes the terminator: 4 written with a count of 8 puts the zero at out[3].
  if (out && count > 0) out[(written < count ? written : count) - 1] = 0;
  return written;
}

int CQimStringW::_mbstowcsz(char16_t* out, const char* text, int count) {
  const int length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (count == 0) return out ? 0 : length + 1;
  if (!out || count < 0) return 0;
  // One unit is kept for the terminator: eight letters with a count of 4 give three letters, a
  // zero and a return of 4.
  const int converted = length < count - 1 ? length : count - 1;
  for (int i = 0; i < converted; ++i) out[i] = qim::Latin1ToWide(static_cast<unsigned char>(text[i]));
  for (int i = converted; i < count; ++i) out[i] = 0;
  return converted + 1;
}

bool operator<(const CQimStringW& a, const CQimStringW& b) {
  return qim_wcscmp(a.m_pchData, b.m_pchData) < 0;
}
