// Bounded reading of one record of a model source: a file (text, one binary record, or the combined
// file positioned at its table offset) or a memory block. Every read is checked against the bytes
// that remain of the source, so a count taken from the record can be checked before it is used.
// The combined file and the memory block open only under their seal, and end where its payload does.
#pragma once

#include <cstdint>
#include <cstdio>

#include "scene/scene_model.h"

namespace scene {

class RecordReader {
 public:
  RecordReader() = default;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader() { Close(); }

  // Opens the model (which = 1) or scaling (which = 0) record of source: false when the source,
  // its path or the record is missing, or the table offset points outside the source.
  bool Open(const _MODEL_SCALE_DATA* source, int32_t which);
  void Close();

  bool ReadU32(uint32_t& value);
  bool ReadI32(int32_t& value);
  bool ReadF64(double& value);
  bool ReadF64s(double* values, uint32_t count);
  // Bytes left in the source after the current position.
  uint64_t Remaining() const { return remaining_; }
  // The open text file (kind 1), for the scanf-style reader.
  FILE* TextFile() const { return text_ ? file_ : nullptr; }

 private:
  bool ReadBytes(uint8_t* bytes, uint64_t count);

  FILE* file_ = nullptr;
  const uint8_t* memory_ = nullptr;
  uint64_t remaining_ = 0;
  bool text_ = false;
};

}  // namespace scene
