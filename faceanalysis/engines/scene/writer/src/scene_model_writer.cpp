/*
 * Flattens records into bytes and writes them out. EncodeScaling and EncodeModel each build one
 * byte vector; placed in a ModelFile, these are joined by EncodeModelFile behind an offset table,
 * and the seal goes on last. No field names or padding are stored, so the order of the Put calls
 * is the format.
 */
#include "scene/scene_model_writer.h"

#include <cstdio>
#include <cstring>

#include "scene/scene_model.h"

namespace scene_model {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutF64(std::vector<uint8_t>& out, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

void PutF64s(std::vector<uint8_t>& out, const std::vector<double>& values) {
  for (double d : values) PutF64(out, d);
}

}  // namespace

std::vector<uint8_t> EncodeScaling(const ScalingRecord& r) {
  std::vector<uint8_t> out;
  PutU32(out, r.hasTarget);
  if (r.hasTarget) PutF64s(out, {r.yLower, r.yUpper, r.yMin, r.yMax});
  PutU32(out, r.hasFeatures);
  if (r.hasFeatures) {
    PutF64s(out, {r.lower, r.upper});
    // Only featureMin's length is stored, unused entry 0 included, so factor must be equally long.
    PutU32(out, uint32_t(r.featureMin.size()));
    PutF64s(out, r.featureMin);
    PutF64s(out, r.factor);
  }
  return out;
}

std::vector<uint8_t> EncodeModel(const ModelRecord& r) {
  std::vector<uint8_t> out;
  PutF64(out, r.gamma);
  PutU32(out, r.classes);
  PutU32(out, uint32_t(r.vectors.size()));
  PutF64s(out, r.rho);
  PutF64s(out, r.probA);
  PutF64s(out, r.probB);
  for (uint32_t n : r.nSV) PutU32(out, n);
  // Each vector takes one slot beyond its nodes: vectors of 3 and 2 nodes give 4 + 3 = 7.
  uint32_t slots = 0;
  for (const auto& v : r.vectors) slots += uint32_t(v.size()) + 1;
  PutU32(out, slots);
  for (const auto& row : r.svCoef) PutF64s(out, row);
  for (const auto& v : r.vectors) {
    PutU32(out, uint32_t(v.size()));
    for (const auto& [index, value] : v) {
      PutU32(out, uint32_t(index));
      PutU32(out, uint32_t(value));
    }
  }
  return out;
}

std::vector<uint8_t> EncodeModelFile(const ModelFile& file) {
  std::vector<uint8_t> table, records;
  for (size_t id = 0; id < 16; ++id) {
    for (const auto* record : {&file.scalings[id], &file.models[id]}) {
      if (record->empty()) {
        // Offset 0 belongs to the first record present, so absence needs another mark.
        PutU32(table, uint32_t(-1));
        continue;
      }
      // Offsets count from the end of the table, not from the start of the file.
      PutU32(table, uint32_t(records.size()));
      records.insert(records.end(), record->begin(), record->end());
    }
  }
  table.insert(table.end(), records.begin(), records.end());
  seal::Append(table, scene::kModelFileMagic);
  return table;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may fail only at the close, so its result counts too; closing first releases the
  // handle even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace scene_model
