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

// Length of the longest prefix of at most `limit` bytes or units that does
// not cut a character in two, for writing text into a fixed buffer.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);
std::size_t Utf16PrefixLength(std::u16string_view text, std::size_t limit);

}  // namespace qim::pc
