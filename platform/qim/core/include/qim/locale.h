// The user's language.
#pragma once

#include <cstdint>
#include <string>

#include "qim/object.h"

namespace qim {

// Two lower-case letters from LC_ALL, LC_MESSAGES or LANG (the first that is set), "en" when
// none names a language ("C", "POSIX", empty or malformed).
std::string LanguageCode();

// The locale object (kind 256).
class Locale : public Object {
 public:
  Locale() : Object(kKindLocale) {}
  // QIM_LOCALE_GET_LANG: the two letters in 16 bits, the first in the high byte.
  uint16_t GetLang() const;
};

}  // namespace qim
