// The file of the enlarger's trained tables (UFile.sddat): the parameter blob, then the seal that
// tools/zsr-train writes after it (seal/seal.h, magic "ZSRT").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seal/seal.h"

namespace zsr {

inline constexpr seal::Magic kParamFileMagic{'Z', 'S', 'R', 'T'};

// The blob of the file at path, without its seal; empty when the file is missing, no regular
// file, unreadable, not sealed, or its checksum does not match (damaged tables are never used).
std::vector<uint8_t> ReadParamFile(const std::string& path);

}  // namespace zsr
