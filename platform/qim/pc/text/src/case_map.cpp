#include "qim/pc/case_map.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace qim::pc {

namespace {

// How the letters of a range pair up.
enum class Pairing : unsigned char {
  Offset,   // lower = upper + delta, for every unit of [first, last]
  EvenOdd,  // upper even, lower = upper + 1, inside [first, last]
  OddEven,  // upper odd, lower = upper + 1, inside [first, last]
};

struct CaseRange {
  char16_t first;  // upper-case range (for Offset) or whole range (pairs)
  char16_t last;
  Pairing pairing;
  int delta;  // Offset only
};

// Sorted by `first`; the ranges do not overlap.
constexpr CaseRange kUpperRanges[] = {
    {0x0041, 0x005A, Pairing::Offset, 32}, {0x00C0, 0x00D6, Pairing::Offset, 32},
    {0x00D8, 0x00DE, Pairing::Offset, 32}, {0x0100, 0x012F, Pairing::EvenOdd, 0},
    {0x0132, 0x0137, Pairing::EvenOdd, 0}, {0x0139, 0x0148, Pairing::OddEven, 0},
    {0x014A, 0x0177, Pairing::EvenOdd, 0}, {0x0179, 0x017E, Pairing::OddEven, 0},
    {0x0370, 0x0373, Pairing::EvenOdd, 0}, {0x0376, 0x0377, Pairing::EvenOdd, 0},
    {0x0386, 0x0386, Pairing::Offset, 38}, {0x0388, 0x038A, Pairing::Offset, 37},
    {0x038C, 0x038C, Pairing::Offset, 64}, {0x038E, 0x038F, Pairing::Offset, 63},
    {0x0391, 0x03A1, Pairing::Offset, 32}, {0x03A3, 0x03AB, Pairing::Offset, 32},
    {0x03D8, 0x03EF, Pairing::EvenOdd, 0}, {0x03F7, 0x03F8, Pairing::OddEven, 0},
    {0x03FA, 0x03FB, Pairing::EvenOdd, 0}, {0x03FD, 0x03FF, Pairing::Offset, -130},
    {0x0400, 0x040F, Pairing::Offset, 80}, {0x0410, 0x042F, Pairing::Offset, 32},
    {0x0460, 0x0481, Pairing::EvenOdd, 0}, {0x048A, 0x04BF, Pairing::EvenOdd, 0},
    {0x04C1, 0x04CE, Pairing::OddEven, 0}, {0x04D0, 0x052F, Pairing::EvenOdd, 0},
    {0x0531, 0x0556, Pairing::Offset, 48}, {0x1E00, 0x1E95, Pairing::EvenOdd, 0},
    {0x1EA0, 0x1EFF, Pairing::EvenOdd, 0}, {0xFF21, 0xFF3A, Pairing::Offset, 32},
};

// Single letters whose partner lies outside the ranges above.
struct CasePair {
  char16_t upper;
  char16_t lower;
};
constexpr CasePair kUpperToLowerSingles[] = {
    {0x0130, 0x0069},  // İ -> i
    {0x0178, 0x00FF},  // Ÿ -> ÿ
    {0x037F, 0x03F3},  // Ϳ -> ϳ
    {0x03CF, 0x03D7},  // Ϗ -> ϗ
    {0x03F4, 0x03B8},  // ϴ -> θ
    {0x03F9, 0x03F2},  // Ϲ -> ϲ
    {0x04C0, 0x04CF},  // Ӏ -> ӏ
};
constexpr CasePair kLowerToUpperSingles[] = {
    {0x0049, 0x0131},  // ı -> I
    {0x0053, 0x017F},  // ſ -> S
    {0x0178, 0x00FF},  // ÿ -> Ÿ
    {0x039C, 0x00B5},  // µ -> Μ
    {0x0392, 0x03D0},  // ϐ -> Β
    {0x0398, 0x03D1},  // ϑ -> Θ
    {0x03A6, 0x03D5},  // ϕ -> Φ
    {0x03A0, 0x03D6},  // ϖ -> Π
    {0x03A3, 0x03C2},  // ς -> Σ
    {0x037F, 0x03F3},  // ϳ -> Ϳ
    {0x03CF, 0x03D7},  // ϗ -> Ϗ
    {0x039A, 0x03F0},  // ϰ -> Κ
    {0x03A1, 0x03F1},  // ϱ -> Ρ
    {0x03F9, 0x03F2},  // ϲ -> Ϲ
    {0x0395, 0x03F5},  // ϵ -> Ε
    {0x04C0, 0x04CF},  // ӏ -> Ӏ
};

bool isPairedUpper(const CaseRange& r, char16_t c) {
  if (c < r.first || c > r.last) return false;
  switch (r.pairing) {
    case Pairing::Offset:
      return true;
    case Pairing::EvenOdd:
      return (c & 1) == 0 && c < r.last;
    case Pairing::OddEven:
      return (c & 1) == 1 && c < r.last;
  }
  return false;
}

char16_t lowerOfUpper(const CaseRange& r, char16_t c) {
  return static_cast<char16_t>(r.pairing == Pairing::Offset ? c + r.delta : c + 1);
}

// The range whose upper-case letters could contain `c`, or null.
const CaseRange* rangeOfUpper(char16_t c) {
  auto it = std::upper_bound(std::begin(kUpperRanges), std::end(kUpperRanges), c,
                             [](char16_t v, const CaseRange& r) { return v < r.first; });
  if (it == std::begin(kUpperRanges)) return nullptr;
  --it;
  return isPairedUpper(*it, c) ? &*it : nullptr;
}

// The range whose lower-case partners could contain `c`, or null.
const CaseRange* rangeOfLower(char16_t c) {
  for (const CaseRange& r : kUpperRanges) {
    const int upper = r.pairing == Pairing::Offset ? c - r.delta : c - 1;
    if (upper < 0 || upper > 0xFFFF) continue;
    if (isPairedUpper(r, static_cast<char16_t>(upper))) return &r;
  }
  return nullptr;
}

}  // namespace

char16_t SimpleToLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  for (const CasePair& p : kUpperToLowerSingles)
    if (p.upper == c) return p.lower;
  if (const CaseRange* r = rangeOfUpper(c)) return lowerOfUpper(*r, c);
  return c;
}

char16_t SimpleToUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  for (const CasePair& p : kLowerToUpperSingles)
    if (p.lower == c) return p.upper;
  if (const CaseRange* r = rangeOfLower(c)) {
    return static_cast<char16_t>(r->pairing == Pairing::Offset ? c - r->delta : c - 1);
  }
  return c;
}

char16_t SimpleFoldCase(char16_t c) {
  // Lower of upper joins the letters with several lower forms (σ/ς, s/ſ).
  // Dotted capital I and dotless small i stay apart from i and I, as in
  // Unicode's simple folding.
  if (c == 0x0130 || c == 0x0131) return c;
  return SimpleToLower(SimpleToUpper(c));
}

}  // namespace qim::pc
