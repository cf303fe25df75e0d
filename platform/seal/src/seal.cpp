/*
 * Writes the trailer behind a payload and checks it again. Both PayloadSize forms compute the
 * payload's checksum and leave the verdict to TrailerMatches, so memory blocks and files are
 * judged alike. SealFile loads the whole file, asks PayloadSize whether it is sealed, and only
 * then appends and writes.
 */
#include "seal/seal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/mac/atomic_file.h"

namespace seal {
namespace {

// Continues a running checksum: 0 starts one, and passing the last result back in gives the same
// value as one pass over all the bytes. With count 0 the pointer is not used, so it may be null.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
  // zlib takes at most a uInt at a time.
  while (count > 0) {
    const size_t piece = std::min<size_t>(count, 1u << 30);
    crc = uint32_t(crc32(crc, bytes, uInt(piece)));
    bytes += piece;
    count -= piece;
  }
  return crc;
}

bool TrailerMatches(const uint8_t* trailer, const Magic& magic, uint32_t crc) {
  const uint32_t stored =
      uint32_t(trailer[4]) | uint32_t(trailer[5]) << 8 | uint32_t(trailer[6]) << 16 | uint32_t(trailer[7]) << 24;
  return std::memcmp(trailer, magic.data(), magic.size()) == 0 && stored == crc;
}

}  // namespace

void Append(std::vector<uint8_t>& bytes, const Magic& magic) {
  // Taken before the insert, which would otherwise bring the magic into the checksum.
  const uint32_t crc = Crc32(0, bytes.data(), bytes.size());
  bytes.insert(bytes.end(), magic.begin(), magic.end());
  // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(crc >> (8 * i)));
}

int64_t PayloadSize(const uint8_t* bytes, size_t size, const Magic& magic) {
  // The size test must precede the subtraction, which would wrap below 8; exactly 8 is an empty
  // payload.
  if (!bytes || size < kTrailerBytes) return -1;
  const size_t payload = size - kTrailerBytes;
  return TrailerMatches(bytes + payload, magic, Crc32(0, bytes, payload)) ? int64_t(payload) : -1;
}

int64_t PayloadSize(std::FILE* file, const Magic& magic) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0 || size < long(kTrailerBytes)) return -1;
  const auto payload = uint64_t(size) - kTrailerBytes;
  uint32_t crc = 0;
  uint8_t piece[1 << 16];
  bool read = true;
  for (uint64_t left = payload; read && left > 0;) {
    const size_t count = size_t(std::min<uint64_t>(left, sizeof piece));
    read = std::fread(piece, 1, count, file) == count;
    crc = Crc32(crc, piece, count);
    left -= count;
  }
  uint8_t trailer[kTrailerBytes];
  const bool sealed =
      read && std::fread(trailer, 1, kTrailerBytes, file) == kTrailerBytes && TrailerMatches(trailer, magic, crc);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return sealed ? int64_t(payload) : -1;
}

bool SealFile(const std::string& path, const Magic& magic) {
  std::string read;
  if (!platform::mac::ReadWholeFile(path, read)) return false;
  std::vector<uint8_t> bytes(read.begin(), read.end());
  // Only a seal with this same magic stops here; a file sealed with another is taken as plain
  // payload.
  if (PayloadSize(bytes.data(), bytes.size(), magic) >= 0) return false;
  Append(bytes, magic);
  return platform::mac::WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace seal
