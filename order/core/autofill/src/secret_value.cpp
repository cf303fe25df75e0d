#include "order/autofill/secret_value.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace OrderProducts {

namespace {

// The zero of every run of ten decimal digits in Unicode; the other nine follow it.
constexpr char32_t kDigitZeros[] = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,  0x0C66,  0x0CE6,
    0x0D66,  0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,
    0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,
    0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0,
    0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0};

// The digit a code point stands for, or -1.
int DigitValue(char32_t c) {
  const auto after = std::upper_bound(std::begin(kDigitZeros), std::end(kDigitZeros), c);
  if (after == std::begin(kDigitZeros)) return -1;
  const char32_t zero = *std::prev(after);
  return c - zero < 10 ? int(c - zero) : -1;
}

// An ASCII capital for Latin letters, full-width ones too; 0 for anything else.
char LatinCapital(char32_t c) {
  if (c >= 0xFF21 && c <= 0xFF3A) c -= 0xFF21 - u'A';
  if (c >= 0xFF41 && c <= 0xFF5A) c -= 0xFF41 - u'a';
  if (c >= u'a' && c <= u'z') c -= u'a' - u'A';
  return c >= u'A' && c <= u'Z' ? char(c) : 0;
}

// A letter of any script; Unicode's classes come from the C library's UTF-8 locale. Whatever
// is neither a letter nor a digit separates digits.
bool IsLetter(char32_t c) {
  if (LatinCapital(c)) return true;
  if (c < 0x80) return false;
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return unicode && iswalpha_l(static_cast<wint_t>(c), unicode);
}

// Digits written together, and whether only separators stand between them and the group
// before (no letter).
struct DigitGroup {
  std::string digits;
  bool joinsPrevious = false;
};

// A value as the judges see it: ASCII digits and capitals, separators left out.
struct Normalised {
  std::string digitsAndLetters;
  std::u16string withAsciiDigits;  // the value as written, its digits made ASCII
  std::vector<DigitGroup> groups;
  bool hasLetter = false;
  bool hasOtherLetter = false;  // a letter outside the Latin alphabet
};

Normalised Normalise(std::u16string_view value) {
  Normalised out;
  bool afterDigit = false, letterSinceDigit = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char32_t c = value[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (value[i + 1] - 0xDC00);
      ++i;
    }
    const int digit = DigitValue(c);
    if (digit >= 0) {
      if (!afterDigit) out.groups.push_back({{}, !out.groups.empty() && !letterSinceDigit});
      out.groups.back().digits += char('0' + digit);
      out.digitsAndLetters += char('0' + digit);
      out.withAsciiDigits += char16_t(u'0' + digit);
      letterSinceDigit = false;
    } else if (const char letter = LatinCapital(c)) {
      out.digitsAndLetters += letter;
      out.withAsciiDigits += char16_t(c);
      out.hasLetter = letterSinceDigit = true;
    } else {
      if (IsLetter(c)) out.hasLetter = out.hasOtherLetter = letterSinceDigit = true;
      out.withAsciiDigits += c < 0x10000 ? std::u16string(1, char16_t(c)) : std::u16string(value.substr(i - 1, 2));
    }
    afterDigit = digit >= 0;
  }
  return out;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

std::u16string_view Trimmed(std::u16string_view value) {
  while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == u' ') value.remove_suffix(1);
  return value;
}

// Digits only: no letter and nothing but separators between them.
bool IsNumber(const Normalised& value) {
  return !value.hasLetter && !value.digitsAndLetters.empty();
}

bool PassesLuhn(const std::string& digits) {
  int sum = 0;
  bool twice = false;
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    int d = *c - '0';
    if (twice && (d *= 2) > 9) d -= 9;
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

// 13 to 19 digits passing the Luhn check, written as whole groups with only separators
// between them, wherever they stand in the value: "Visa 4111 1111 1111 1111, 12/29".
bool IsCard(const Normalised& value) {
  const std::vector<DigitGroup>& groups = value.groups;
  for (std::size_t first = 0; first < groups.size(); ++first) {
    std::string digits;
    for (std::size_t last = first; last < groups.size() && (last == first || groups[last].joinsPrevious); ++last) {
      digits += groups[last].digits;
      if (digits.size() > 19) break;
      if (digits.size() >= 13 && PassesLuhn(digits)) return true;
    }
  }
  return false;
}

bool IsIban(const Normalised& value) {
  const std::string& text = value.digitsAndLetters;
  const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (value.hasOtherLetter || text.size() < 15 || text.size() > 34 || !letter(text[0]) || !letter(text[1]) ||
      !digit(text[2]) || !digit(text[3])) {
    return false;
  }
  // The country and check digits go to the end; letters count 10 to 35; the whole is 1 mod 97.
  const std::string moved = text.substr(4) + text.substr(0, 4);
  int remainder = 0;
  for (char c : moved) {
    const int number = digit(c) ? c - '0' : c - 'A' + 10;
    remainder = (remainder * (number > 9 ? 100 : 10) + number) % 97;
  }
  return remainder == 1;
}

bool IsIdentityNumber(std::u16string_view value) {
  value = Trimmed(value);
  if (value.size() != 11 || value[3] != value[6] || (value[3] != u'-' && value[3] != u' ')) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != 3 && i != 6 && !IsDigit(value[i])) return false;
  }
  return true;
}

// Whether the field's name or label names a social security or tax number: a word "ssn", or
// one starting with "social" or "tax" (words split at anything but letters and at a small
// letter followed by a capital, so "userSSN" and "tax_id" count and "classname" does not).
bool NamesNationalNumber(std::u16string_view words) {
  std::string word;
  bool found = false;
  const auto endWord = [&] {
    found = found || word == "ssn" || word.starts_with("social") || word.starts_with("tax");
    word.clear();
  };
  char16_t previous = 0;
  for (char16_t c : words) {
    const char capital = LatinCapital(c);
    const bool upper = c >= u'A' && c <= u'Z';
    if (!capital || (upper && previous >= u'a' && previous <= u'z')) endWord();
    if (capital) word += char(capital - 'A' + 'a');
    previous = c;
  }
  endWord();
  return found;
}

bool IsSecurityCode(std::u16string_view value) {
  value = Trimmed(value);
  return value.size() >= 3 && value.size() <= 4 && std::all_of(value.begin(), value.end(), IsDigit);
}

}  // namespace

bool IsCardNumber(std::u16string_view value) {
  return IsCard(Normalise(value));
}

bool IsSecretValue(std::u16string_view value, bool pageHasCardNumber, std::u16string_view fieldWords) {
  const Normalised normalised = Normalise(value);
  return IsCard(normalised) || IsIban(normalised) || IsIdentityNumber(normalised.withAsciiDigits) ||
         (IsNumber(normalised) && normalised.digitsAndLetters.size() == 9 && NamesNationalNumber(fieldWords)) ||
         (pageHasCardNumber && IsSecurityCode(normalised.withAsciiDigits));
}

}  // namespace OrderProducts
