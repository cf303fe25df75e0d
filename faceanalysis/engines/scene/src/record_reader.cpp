/*
 * Opens one record of a classifier's source and reads little-endian numbers from it byte by byte,
 * so the host's byte order does not matter. Open picks a file or a memory block, finds the record
 * through the offset table where there is one, and sets the count of bytes left. The number reads
 * pass through ReadBytes, which checks that count and lowers it. Open has to succeed before any
 * read; after Close the count is 0 and reading a number fails.
 */
#include "record_reader.h"

#include <cstring>

namespace scene {
namespace {

constexpr uint32_t kTableBytes = 128;
constexpr int32_t kTableEntries = 16;

int32_t LittleI32(const uint8_t* b) {
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// The record offset of entry id in a combined table, or -1 when absent or outside the table.
int64_t TableOffset(const uint8_t* table, int32_t id, int32_t which) {
  if (id < 0 || id >= kTableEntries) return -1;
  // Each entry takes 8 bytes, scaling offset first: the model offset of id 3 is at byte 28.
  const int32_t offset = LittleI32(table + id * 8 + (which == 1 ? 4 : 0));
  return offset < 0 ? -1 : offset;
}

int64_t FileSize(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

bool RecordReader::Open(const _MODEL_SCALE_DATA* source, int32_t which) {
  Close();
  if (!source) return false;
  const int32_t kind = which == 1 ? source->modelKind : source->scaleKind;
  const void* where = which == 1 ? source->model : source->scale;
  if (!where) return false;

  if (kind == kSceneSourceMemory) {
    const auto* block = static_cast<const SceneModelMemory*>(where);
    const int64_t payload = seal::PayloadSize(block->bytes, block->size, kModelFileMagic);
    if (payload < kTableBytes) return false;
    const int64_t offset = TableOffset(block->bytes, source->id, which);
    if (offset < 0 || offset >= payload - kTableBytes) return false;
    memory_ = block->bytes + kTableBytes + offset;
    // Counts to the end of the payload, not of the record, since the table holds no lengths: a
    // payload of 1128 bytes and offset 200 leave 800.
    remaining_ = uint64_t(payload) - kTableBytes - uint64_t(offset);
    return true;
  }
  if (kind < kSceneSourceText || kind > kSceneSourceCombined) return false;

  file_ = std::fopen(static_cast<const char*>(where), kind == kSceneSourceText ? "rt" : "rb");
  if (!file_) return false;
  // Only the combined file is sealed: the single-record files are not the trainer's.
  const int64_t size = kind == kSceneSourceCombined ? seal::PayloadSize(file_, kModelFileMagic) : FileSize(file_);
  if (size < 0) return Close(), false;
  text_ = kind == kSceneSourceText;
  remaining_ = uint64_t(size);
  if (kind != kSceneSourceCombined) return true;

  uint8_t table[kTableBytes];
  if (!ReadBytes(table, kTableBytes)) return Close(), false;
  const int64_t offset = TableOffset(table, source->id, which);
  // The table read left the file just past the table, where offsets start counting, so the seek is
  // relative.
  if (offset < 0 || uint64_t(offset) >= remaining_ || std::fseek(file_, long(offset), SEEK_CUR) != 0) {
    return Close(), false;
  }
  remaining_ -= uint64_t(offset);
  return true;
}

void RecordReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_ = nullptr;
  remaining_ = 0;
  text_ = false;
}

// A request beyond the remaining bytes is refused before anything moves. A short fread may have
// moved the file without lowering the count, so stop reading after a failure.
bool RecordReader::ReadBytes(uint8_t* bytes, uint64_t count) {
  if (count > remaining_) return false;
  if (memory_) {
    std::memcpy(bytes, memory_, count);
    memory_ += count;
  } else if (!file_ || std::fread(bytes, 1, count, file_) != count) {
    return false;
  }
  remaining_ -= count;
  return true;
}

bool RecordReader::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool RecordReader::ReadI32(int32_t& value) {
  uint32_t bits = 0;
  if (!ReadU32(bits)) return false;
  value = static_cast<int32_t>(bits);
  return true;
}

bool RecordReader::ReadF64(double& value) {
  uint8_t b[8];
  if (!ReadBytes(b, 8)) return false;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
  std::memcpy(&value, &bits, 8);
  return true;
}

bool RecordReader::ReadF64s(double* values, uint32_t count) {
  // Checked as a whole, so a count that is too large leaves values untouched instead of partly
  // filled.
  if (uint64_t(count) * 8 > remaining_) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadF64(values[i])) return false;
  }
  return true;
}

}  // namespace scene
