/*
 * Works out the user's language from the environment and packs it into 16 bits. The first of the
 * three variables that is set and not empty decides: if it names no two-letter language, as with
 * "C", the answer is "en" and the later ones are not tried.
 */
#include "qim/locale.h"

#include <cstdlib>

namespace qim {

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

std::string LanguageCode() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    // "de_DE.UTF-8", "fr", "pt_BR@euro": two letters, then the end or a separator.
    const std::string v = value;
    const bool named = v.size() >= 2 && IsAsciiLetter(v[0]) && IsAsciiLetter(v[1]) &&
                       (v.size() == 2 || v[2] == '_' || v[2] == '.' || v[2] == '@' || v[2] == '-');
    if (!named) return "en";
    return {Lower(v[0]), Lower(v[1])};
  }
  return "en";
}

uint16_t Locale::GetLang() const {
  const std::string code = LanguageCode();
  // The first letter goes into the high byte, so "de" gives 0x6465.
  return uint16_t((uint8_t(code[0]) << 8) | uint8_t(code[1]));
}

}  // namespace qim
