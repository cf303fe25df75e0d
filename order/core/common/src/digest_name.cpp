/*
 * Derives a repeatable file name from a prefix and a hash of the text.
 */
#include "order/common/digest_name.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace order_data {

std::string DigestName(std::string_view prefix, std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  // Unsigned, so bytes above 0x7F do not sign-extend into the upper hash bits.
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
  return std::string(prefix) + "-" + digits;
}

}  // namespace order_data
