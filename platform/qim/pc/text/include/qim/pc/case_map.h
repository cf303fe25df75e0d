// Simple (one unit to one unit) Unicode case mapping of UTF-16 code units.
//
// Covered: Basic Latin, Latin-1 Supplement, Latin Extended-A, Greek and Coptic,
// Cyrillic and Cyrillic Supplement, Armenian, Latin Extended Additional and the
// fullwidth Latin letters. Other units, surrogates included, map to
// themselves. Mappings that change length (German sharp s to "SS") are not
// applied, so a string keeps its length when mapped unit by unit.
#pragma once

namespace qim::pc {

char16_t SimpleToUpper(char16_t c);
char16_t SimpleToLower(char16_t c);
// Case folding for case-insensitive comparison: both σ and ς fold to σ,
// ſ folds to s, µ (micro sign) folds to μ.
char16_t SimpleFoldCase(char16_t c);

}  // namespace qim::pc
