/*
 * Turns decimal price texts into whole cents and back, so that sums stay exact.
 */
#include "money.h"

#include <cctype>

namespace ordersrv {

// Takes digits with at most two decimals: "19.9" gives 19 * 100 + 90 = 1990. The limit is checked
// at each digit, before whole can overflow.
std::optional<int64_t> ParseCents(std::string_view text) {
  int64_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 100000000) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  int64_t fraction = 0;
  int digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      if (digits == 2) return std::nullopt;
      fraction = fraction * 10 + (text[i] - '0');
      ++digits;
    }
  }
  if (i != text.size()) return std::nullopt;
  if (digits == 1) fraction *= 10;
  return whole * 100 + fraction;
}

std::string FormatCents(int64_t cents) {
  // Adding 100 keeps the leading zero: 5 cents give "105", cut to "05".
  const std::string fraction = std::to_string(100 + cents % 100).substr(1);
  return std::to_string(cents / 100) + "." + fraction;
}

}  // namespace ordersrv
