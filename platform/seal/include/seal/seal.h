// The seal of a generated file: its payload followed by an 8-byte trailer, the file's 4-byte magic
// as given, then the CRC-32 (zlib's, of the payload only) as a little-endian u32. The payload is
// left as it was, so readers parse the same bytes; a reader checks the seal first and treats a
// missing trailer, another magic or a checksum that does not match as a damaged file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace seal {

using Magic = std::array<uint8_t, 4>;

inline constexpr size_t kTrailerBytes = 8;

// Appends the trailer of bytes (all of them the payload) to bytes.
void Append(std::vector<uint8_t>& bytes, const Magic& magic);

// The payload length of a sealed block, or -1 when it is not sealed with magic.
int64_t PayloadSize(const uint8_t* bytes, size_t size, const Magic& magic);

// The same for a whole file, read from its start in pieces; the file is left at its start.
// -1 also when it cannot be read.
int64_t PayloadSize(std::FILE* file, const Magic& magic);

// Seals the file at path in place (written atomically), for a file a generator wrote before it
// sealed its output. False when the file cannot be read or written, or is sealed with magic already.
bool SealFile(const std::string& path, const Magic& magic);

}  // namespace seal
