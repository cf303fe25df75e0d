#pragma once

namespace qim {

// The UTF-16 unit of one Windows Latin-1 byte.
char16_t Latin1ToWide(unsigned char c);

}  // namespace qim
