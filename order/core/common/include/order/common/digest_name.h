// File names made from outside text (a billing session, a damaged record): only a digest of the
// text reaches the file system, so no text can steer where a file goes.
#pragma once

#include <string>
#include <string_view>

namespace order_data {

// "<prefix>-<16 hex digits>", the digits the text's 64-bit FNV-1a hash. Two texts sharing a
// name only make one wait for the other's lock or take the other's record name.
std::string DigestName(std::string_view prefix, std::string_view text);

}  // namespace order_data
