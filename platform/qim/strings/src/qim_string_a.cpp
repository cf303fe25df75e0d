/*
 * Builds and assigns byte strings from narrow text or from UTF-16 converted to Latin-1. Wide input
 * goes through AssignWide, which obtains a private buffer, has _wcstombsz fill it and lets
 * ReleaseBuffer measure the result. Copy assignment is left to the base's AssignFrom, which may
 * share the buffer.
 */
#include <cstring>

#include "qim/pc/wstring.h"
#include "qim/strings/qim_string.h"

CQimStringA::CQimStringA(const char* text) {
  AssignCopy(text ? static_cast<int>(std::strlen(text)) : 0, text);
}

CQimStringA::CQimStringA(const char16_t* text) {
  AssignWide(text);
}

CQimStringA& CQimStringA::operator=(const CQimStringA& source) {
  AssignFrom(source);
  return *this;
}

CQimStringA& CQimStringA::operator=(const char16_t* text) {
  AssignWide(text);
  return *this;
}

void CQimStringA::AssignWide(const char16_t* text) {
  const int length = text ? static_cast<int>(qim_wcslen(text)) : 0;
  if (length == 0) {
    AssignCopy(0, nullptr);
    return;
  }
  // Latin-1 takes one byte per unit; the reserve leaves room to spare.
  if (!AllocBeforeWrite(2 * length)) return;
  _wcstombsz(m_pchData, text, 2 * length + 1);
  ReleaseBuffer(-1);
}

int CQimStringA::_wcstombsz(char* out, const char16_t* text, int count) {
  const int length = text ? static_cast<int>(qim_wcslen(text)) : 0;
  // A count of zero asks for a size, three bytes per unit plus three: "abcd" gives 15.
  if (count == 0) return 3 * length + 3;
  if (!out || count < 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(count));
  qim::WideCharToMultiByte(qim::kCodePageLatin1, 0, text, length, out, count);
  return static_cast<int>(std::strlen(out)) + 1;
}
