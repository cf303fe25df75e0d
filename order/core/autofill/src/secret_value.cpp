#include "order/autofill/secret_value.h"

#include <string>

namespace OrderProducts {

namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

std::u16string_view Trimmed(std::u16string_view value) {
  while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == u' ') value.remove_suffix(1);
  return value;
}

// The value without spaces and dashes; empty when anything else separates its characters.
std::u16string Compact(std::u16string_view value, bool lettersToo) {
  std::u16string kept;
  for (char16_t c : Trimmed(value)) {
    if (c == u' ' || c == u'-') continue;
    if (!IsDigit(c) && !(lettersToo && IsLetter(c))) return {};
    kept += c;
  }
  return kept;
}

bool PassesLuhn(const std::u16string& digits) {
  int sum = 0;
  bool twice = false;
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    int d = *c - u'0';
    if (twice && (d *= 2) > 9) d -= 9;
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

bool IsIban(std::u16string_view value) {
  const std::u16string text = Compact(value, true);
  if (text.size() < 15 || text.size() > 34 || !IsLetter(text[0]) || !IsLetter(text[1]) || !IsDigit(text[2]) ||
      !IsDigit(text[3])) {
    return false;
  }
  // The country and check digits go to the end; letters count 10 to 35; the whole is 1 mod 97.
  const std::u16string moved = text.substr(4) + text.substr(0, 4);
  int remainder = 0;
  for (char16_t c : moved) {
    const int number = IsDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10;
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

bool IsSecurityCode(std::u16string_view value) {
  value = Trimmed(value);
  if (value.size() < 3 || value.size() > 4) return false;
  for (char16_t c : value) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

bool IsCardNumber(std::u16string_view value) {
  const std::u16string digits = Compact(value, false);
  return digits.size() >= 13 && digits.size() <= 19 && PassesLuhn(digits);
}

bool IsSecretValue(std::u16string_view value, bool pageHasCardNumber) {
  return IsCardNumber(value) || IsIban(value) || IsIdentityNumber(value) ||
         (pageHasCardNumber && IsSecurityCode(value));
}

}  // namespace OrderProducts
