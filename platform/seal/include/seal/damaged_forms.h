// For the tests of every sealed-file reader: the damaged forms of a sealed block, each named.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "seal/seal.h"

namespace seal {

// The payload without its trailer, another magic, one payload byte flipped, one checksum byte
// flipped, the trailer cut short, and the payload cut to half under the whole one's trailer.
std::vector<std::pair<const char*, std::vector<uint8_t>>> DamagedForms(const std::vector<uint8_t>& sealed);

}  // namespace seal
