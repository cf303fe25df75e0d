// Conversions between UTF-8 (paths, files, network) and UTF-16 (text inside
// the program).
#pragma once

#include <string>
#include <string_view>

namespace qim::pc {

// Strict forms: false on malformed UTF-8 (bad lead or continuation bytes,
// truncated sequences, overlong forms, encoded surrogates, values above
// U+10FFFF) or on an unpaired surrogate. `out` is replaced; on failure it holds
// what was converted before the fault.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);

// Lenient forms: each malformed sequence (maximal invalid subpart) or unpaired
// surrogate becomes U+FFFD.
std::u16string ToUtf16(std::string_view in);
std::string ToUtf8(std::u16string_view in);

// File paths, whose bytes need not be UTF-8 (names written by another system): each byte
// outside a valid sequence travels as the unpaired surrogate U+DC00 + byte, which text
// drawing shows as U+FFFD and Utf16ToPath turns back into that byte, so the file still opens.
// Utf16ToPath is false on any other unpaired surrogate.
std::u16string PathToUtf16(std::string_view bytes);
bool Utf16ToPath(std::u16string_view text, std::string& bytes);

// Length of the longest prefix of at most `limit` bytes or units that does
// not cut a character in two, for writing text into a fixed buffer.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);
std::size_t Utf16PrefixLength(std::u16string_view text, std::size_t limit);

}  // namespace qim::pc
