/*
 * Converts, classifies, searches and edits zero-terminated UTF-16 text in buffers the caller owns.
 * The two replace functions share one routine and differ only in the finder passed to it. Case is
 * folded for ASCII letters alone, so folding keeps the length of a text.
 */
#include "ordrel/wide_text.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace ordrel {
namespace {

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

std::u16string LowerCopy(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = LowerAscii(c);
  return lower;
}

// Position of the next match of find in in at or after `from`; npos when none.
using Finder = size_t (*)(std::u16string_view in, std::u16string_view find, size_t from);

size_t FindExact(std::u16string_view in, std::u16string_view find, size_t from) {
  return in.find(find, from);
}

// Both texts are copied in lower case for each call. Because lowering keeps the length, a position
// in the copy is valid in the original too.
size_t FindIgnoringCase(std::u16string_view in, std::u16string_view find, size_t from) {
  return LowerCopy(in).find(LowerCopy(find), from);
}

// The result is built apart and copied at the end, so out may be the same buffer as in. It must
// hold the grown text and its terminator: "aXbX" with X replaced by "--" needs 7 units and returns
// 2. A null replacement deletes the matches.
int Replace(char16_t* out, const char16_t* in, const char16_t* find, const char16_t* with, Finder finder) {
  if (!out || !in || !find || !*find) return 0;
  const std::u16string_view source(in), pattern(find), replacement(with ? with : u"");
  std::u16string result;
  int count = 0;
  size_t at = 0;
  // The search resumes behind the match, so inserted text is not searched again and "aaa" holds
  // "aa" once.
  for (size_t hit; (hit = finder(source, pattern, at)) != std::u16string_view::npos; at = hit + pattern.size()) {
    result.append(source.substr(at, hit - at));
    result.append(replacement);
    ++count;
  }
  result.append(source.substr(at));
  std::memcpy(out, result.c_str(), (result.size() + 1) * sizeof(char16_t));
  return count;
}

}  // namespace

// The caller owns *out and frees it with delete[]. Length -1 converts up to and including the
// terminator, so the returned count includes it.
int g_UnicodeToUTF8(const char16_t* text, char** out) {
  if (!text || !out) return 0;
  const int size = WideCharToMultiByte(qim::kCodePageUtf8, 0, text, -1, nullptr, 0);
  char* buffer = new (std::nothrow) char[size_t(size)];
  if (!buffer) return 0;
  const int written = WideCharToMultiByte(qim::kCodePageUtf8, 0, text, -1, buffer, size);
  *out = buffer;
  return written;
}

bool istspace(char16_t c) {
  return (c >= 9 && c <= 13) || c == 32;
}
bool istdigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool istalpha(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

char16_t* tstrLower(char16_t* s) {
  if (!s) return s;
  for (char16_t* p = s; *p; ++p) *p = LowerAscii(*p);
  return s;
}

// The result points into s itself. An empty find gives null, unlike strstr.
const char16_t* tstrstri(const char16_t* s, const char16_t* find) {
  if (!s || !find || !*s || !*find) return nullptr;
  const size_t at = FindIgnoringCase(s, find, 0);
  return at == std::u16string_view::npos ? nullptr : s + at;
}

int StrReplace(char16_t* out, const char16_t* in, const char16_t* find, const char16_t* with) {
  return Replace(out, in, find, with, &FindExact);
}

int StrReplaceI(char16_t* out, const char16_t* in, const char16_t* find, const char16_t* with) {
  return Replace(out, in, find, with, &FindIgnoringCase);
}

// An empty string counts as all space, but a tab does not.
int IsAllSpace(const char16_t* s) {
  if (!s) return 0;
  for (; *s; ++s)
    if (*s != u' ') return 0;
  return 1;
}

// Removes the first exact declaration, wherever it stands. The ranges overlap, hence memmove, and
// the + 1 carries the terminator along.
void ReplaceXml(char16_t* s) {
  if (!s) return;
  static constexpr std::u16string_view kDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::u16string_view text(s);
  const size_t at = text.find(kDeclaration);
  if (at == std::u16string_view::npos) return;
  const size_t tail = text.size() - at - kDeclaration.size();
  std::memmove(s + at, s + at + kDeclaration.size(), (tail + 1) * sizeof(char16_t));
}

}  // namespace ordrel
