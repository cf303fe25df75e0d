/*
 * Prepares the text that goes into exported web pages. The language test decides the character
 * set, GetFileName converts a whole path to it before splitting off the name, and callers escape
 * that name and put it into a template. Conversion falls back to the unchanged UTF-8 text whenever
 * any step fails, so no partly converted text is returned.
 */
#include "app/edit/webexport/page_text.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/shell/settings/setting.h"
#include "platform/mac/preferences.h"

namespace {

bool IsJapaneseCode(std::string_view language) {
  // "ja", "ja_JP.UTF-8", "ja-JP", "ja@...": two letters, then the end or a separator.
  if (language.size() < 2 || std::tolower((unsigned char)language[0]) != 'j' ||
      std::tolower((unsigned char)language[1]) != 'a')
    return false;
  return language.size() == 2 || language[2] == '_' || language[2] == '-' || language[2] == '.' || language[2] == '@';
}

}  // namespace

int IsJapaneseVersion() {
  if (const auto languages = platform::mac::CopyPreferenceValue("AppleLanguages", kQuilloraPreferenceDomain)) {
    const auto* list = languages->asArray();
    if (!list || list->empty()) return 0;
    const std::string* first = list->front().asString();
    if (!first || first->size() != 2) return 0;
    return IsJapaneseCode(*first) ? 1 : 0;
  }
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    // The value may be a list in order of preference; "ja:en" is judged by "ja" alone.
    std::string_view first(value);
    first = first.substr(0, first.find(':'));
    return IsJapaneseCode(first) ? 1 : 0;
  }
  return 0;
}

std::string ToPageCharset(std::string_view utf8) {
  if (!IsJapaneseVersion()) return std::string(utf8);
  iconv_t converter = iconv_open("SHIFT_JISX0213", "UTF-8");
  if (converter == iconv_t(-1)) return std::string(utf8);
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t converted = iconv(converter, &in, &inLeft, &to, &outLeft);
  // The converter can hold back a character that might combine with the next one. The call with
  // null input writes it out; without it the last character could be lost.
  const bool flushed = converted != size_t(-1) && iconv(converter, nullptr, nullptr, &to, &outLeft) != size_t(-1);
  iconv_close(converter);
  if (!flushed || inLeft != 0) return std::string(utf8);
  out.resize(out.size() - outLeft);
  return out;
}

int GetFileName(const char* path, std::string* name, std::string* extension) {
  if (!path || !std::strchr(path, '/')) return 0;
  // Shift_JIS trail bytes are 0x40 and above, so "/" and "." are found as in UTF-8.
  const std::string converted = ToPageCharset(path);
  const std::string last = converted.substr(converted.rfind('/') + 1);
  const size_t dot = last.rfind('.');
  // Without a dot the whole component is the name, as substr then runs to the end. "a.tar.gz"
  // gives "a.tar" and "gz".
  if (name) *name = last.substr(0, dot);
  if (extension) *extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
  return 1;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte suits Shift_JIS too: the five characters replaced lie below 0x40, where no
  // trail byte falls.
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FillPageTemplate(std::string_view pageTemplate, std::string_view value, bool percentEscapes) {
  std::string out;
  out.reserve(pageTemplate.size() + 4 * value.size());
  // The inserted value is not scanned again, so a "%s" inside a file name stays as text. "%%s"
  // becomes "%s" with percentEscapes, but "%" followed by the value without it.
  for (size_t i = 0; i < pageTemplate.size(); ++i) {
    if (pageTemplate[i] == '%' && i + 1 < pageTemplate.size()) {
      if (pageTemplate[i + 1] == 's') {
        out += value;
        ++i;
        continue;
      }
      if (percentEscapes && pageTemplate[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pageTemplate[i];
  }
  return out;
}
