#include "order/autofill/secret_value.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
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

// Digits that are not decimal digits in Unicode but stand for one: superscripts, subscripts,
// circled, parenthesised and dotted forms, a few scripts' digits, and the CJK numerals, each
// range's first value given.
struct OtherDigits {
  char32_t first, last;
  int firstValue;
};
constexpr OtherDigits kOtherDigits[] = {
    {0x00B2, 0x00B3, 2},  {0x00B9, 0x00B9, 1}, {0x1369, 0x1371, 1},   {0x19DA, 0x19DA, 1},   {0x2070, 0x2070, 0},
    {0x2074, 0x2079, 4},  {0x2080, 0x2089, 0}, {0x2460, 0x2468, 1},   {0x2474, 0x247C, 1},   {0x2488, 0x2490, 1},
    {0x24EA, 0x24EA, 0},  {0x24F5, 0x24FD, 1}, {0x24FF, 0x24FF, 0},   {0x2776, 0x277E, 1},   {0x2780, 0x2788, 1},
    {0x278A, 0x2792, 1},  {0x3007, 0x3007, 0}, {0x4E00, 0x4E00, 1},   {0x4E03, 0x4E03, 7},   {0x4E09, 0x4E09, 3},
    {0x4E5D, 0x4E5D, 9},  {0x4E8C, 0x4E8C, 2}, {0x4E94, 0x4E94, 5},   {0x516B, 0x516B, 8},   {0x516D, 0x516D, 6},
    {0x56DB, 0x56DB, 4},  {0x96F6, 0x96F6, 0}, {0x10A40, 0x10A43, 1}, {0x10E60, 0x10E68, 1}, {0x11052, 0x1105A, 1},
    {0x1F100, 0x1F10A, 0}};

// The digit a code point stands for, or -1.
int DigitValue(char32_t c) {
  const auto zeroAfter = std::upper_bound(std::begin(kDigitZeros), std::end(kDigitZeros), c);
  if (zeroAfter != std::begin(kDigitZeros) && c - *std::prev(zeroAfter) < 10) return int(c - *std::prev(zeroAfter));
  const auto rangeAfter = std::upper_bound(std::begin(kOtherDigits), std::end(kOtherDigits), c,
                                           [](char32_t code, const OtherDigits& range) { return code < range.first; });
  if (rangeAfter == std::begin(kOtherDigits)) return -1;
  const OtherDigits& range = *std::prev(rangeAfter);
  return c <= range.last ? range.firstValue + int(c - range.first) : -1;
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

// Digits written together, with what stands before them: the text since the group before
// (or since the value's start) and whether it holds a letter.
struct DigitGroup {
  std::string digits;
  std::u16string_view before;
  bool letterBefore = false;
};

// A value as the judges see it. Views point into the value judged.
struct Normalised {
  // ASCII digits and Latin capitals, separators left out; a letter of another script is kept
  // as '*', so that nothing is read across it.
  std::string digitsAndLetters;
  std::vector<DigitGroup> groups;
  std::u16string_view after;  // the text after the last digit
  bool letterAfter = false;
};

Normalised Normalise(std::u16string_view value) {
  Normalised out;
  std::size_t textStart = 0;  // where the text after the last digit starts
  bool letterSinceDigit = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::size_t start = i;
    char32_t c = value[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (value[i + 1] - 0xDC00);
      ++i;
    }
    const int digit = DigitValue(c);
    if (digit >= 0) {
      if (out.groups.empty() || start > textStart)
        out.groups.push_back({{}, value.substr(textStart, start - textStart), letterSinceDigit});
      out.groups.back().digits += char('0' + digit);
      out.digitsAndLetters += char('0' + digit);
      textStart = i + 1;
      letterSinceDigit = false;
    } else if (const char letter = LatinCapital(c)) {
      out.digitsAndLetters += letter;
      letterSinceDigit = true;
    } else if (IsLetter(c)) {
      out.digitsAndLetters += '*';
      letterSinceDigit = true;
    }
  }
  out.after = value.substr(textStart);
  out.letterAfter = letterSinceDigit;
  return out;
}

bool PassesLuhn(std::string_view digits) {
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

constexpr std::size_t kShortestCard = 13;
constexpr std::size_t kLongestCard = 19;

// What may be typed right after a card without a space: its expiry (MMYY or MMYYYY), alone or
// followed by its security code (3 or 4 digits). Nothing at all counts too.
bool IsExpiryAndCode(std::string_view digits) {
  if (digits.empty()) return true;
  if (digits.size() < 4 || (digits[0] != '0' && digits[0] != '1') || (digits[0] == '0' && digits[1] == '0') ||
      (digits[0] == '1' && digits[1] > '2')) {
    return false;
  }
  const auto codeOrNothing = [](std::size_t size) { return size == 0 || size == 3 || size == 4; };
  return codeOrNothing(digits.size() - 4) ||
         (digits.size() >= 6 && digits.substr(2, 2) == "20" && codeOrNothing(digits.size() - 6));
}

// A card at the start of digits written together, after any zeros padding it and before any
// expiry and security code glued to it: "00004111111111111111", "41111111111111111229737".
bool HoldsGluedCard(std::string_view digits) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  for (std::size_t length = kShortestCard; length <= kLongestCard && length <= digits.size(); ++length) {
    if (IsExpiryAndCode(digits.substr(length)) && PassesLuhn(digits.substr(0, length))) return true;
  }
  return false;
}

// 13 to 19 digits passing the Luhn check, written as whole groups with only separators
// between them, wherever they stand in the value: "Visa 4111 1111 1111 1111, 12/29"; or a
// card inside a longer group of digits.
bool IsCard(const Normalised& value) {
  const std::vector<DigitGroup>& groups = value.groups;
  for (std::size_t first = 0; first < groups.size(); ++first) {
    if (HoldsGluedCard(groups[first].digits)) return true;
    std::string digits;
    for (std::size_t last = first; last < groups.size() && (last == first || !groups[last].letterBefore); ++last) {
      digits += groups[last].digits;
      if (digits.size() > kLongestCard) break;
      if (digits.size() >= kShortestCard && PassesLuhn(digits)) return true;
    }
  }
  return false;
}

// The length of the IBANs of a country, 0 for a country without them.
std::size_t IbanLength(std::string_view country) {
  struct Country {
    char code[3];
    std::size_t length;
  };
  static constexpr Country kCountries[] = {
      {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22}, {"BH", 22},
      {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DJ", 27},
      {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18}, {"FK", 18}, {"FO", 18}, {"FR", 27},
      {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27}, {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22},
      {"IL", 23}, {"IQ", 23}, {"IS", 26}, {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32},
      {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19},
      {"MN", 20}, {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24},
      {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24}, {"SC", 31},
      {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25}, {"SV", 28}, {"TL", 23},
      {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20}, {"YE", 30}};
  const auto found =
      std::lower_bound(std::begin(kCountries), std::end(kCountries), country,
                       [](const Country& c, std::string_view code) { return std::string_view(c.code) < code; });
  return found != std::end(kCountries) && std::string_view(found->code) == country ? found->length : 0;
}

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Country, check digits and account: with the first four moved to the end and letters
// counted 10 to 35, the whole is 1 mod 97.
bool PassesMod97(std::string_view iban) {
  int remainder = 0;
  for (const std::string_view part : {iban.substr(4), iban.substr(0, 4)}) {
    for (char c : part) {
      if (!IsDigit(c) && !IsCapital(c)) return false;
      const int number = IsDigit(c) ? c - '0' : c - 'A' + 10;
      remainder = (remainder * (number > 9 ? 100 : 10) + number) % 97;
    }
  }
  return remainder == 1;
}

// An IBAN anywhere among the value's letters and digits ("IBAN: DE89 3704 ..."), as long as its
// country says; a value that is nothing but an IBAN may be of any country and 15 to 34 long.
bool IsIban(const Normalised& value) {
  const std::string_view text = value.digitsAndLetters;
  for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
    if (!IsCapital(text[at]) || !IsCapital(text[at + 1]) || !IsDigit(text[at + 2]) || !IsDigit(text[at + 3])) continue;
    const std::size_t length = IbanLength(text.substr(at, 2));
    if (length && at + length <= text.size() && PassesMod97(text.substr(at, length))) return true;
    if (at == 0 && text.size() >= 15 && text.size() <= 34 && PassesMod97(text)) return true;
  }
  return false;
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

// Nine digits and nothing after them but separators ("078-05-1120."): after the number's name
// ("SSN: 078051120"), in a field named for it, or written ddd-dd-dddd with the same separator
// twice, whichever it is.
bool IsNationalNumber(const Normalised& value, std::u16string_view fieldWords) {
  const std::vector<DigitGroup>& groups = value.groups;
  if (groups.empty() || value.letterAfter) return false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0 && groups[i].letterBefore) return false;
    digits += groups[i].digits.size();
  }
  if (digits != 9) return false;
  if (groups[0].letterBefore) return NamesNationalNumber(groups[0].before);
  if (NamesNationalNumber(fieldWords)) return true;
  return groups.size() == 3 && groups[0].digits.size() == 3 && groups[1].digits.size() == 2 &&
         groups[1].before == groups[2].before;
}

bool OnlySpaces(std::u16string_view text) {
  return text.find_first_not_of(u' ') == std::u16string_view::npos;
}

// Three or four digits and nothing else but spaces.
bool IsSecurityCode(const Normalised& value) {
  return value.groups.size() == 1 && value.groups[0].digits.size() >= 3 && value.groups[0].digits.size() <= 4 &&
         OnlySpaces(value.groups[0].before) && OnlySpaces(value.after);
}

}  // namespace

bool IsCardNumber(std::u16string_view value) {
  return IsCard(Normalise(value));
}

bool IsSecretValue(std::u16string_view value, bool pageHasCardNumber, std::u16string_view fieldWords) {
  const Normalised normalised = Normalise(value);
  return IsCard(normalised) || IsIban(normalised) || IsNationalNumber(normalised, fieldWords) ||
         (pageHasCardNumber && IsSecurityCode(normalised));
}

}  // namespace OrderProducts
