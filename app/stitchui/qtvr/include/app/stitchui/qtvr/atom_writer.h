// Big-endian writers for QuickTime movie atoms and for QT atom containers.
//
// A movie atom is (size, type, payload); `Begin` writes the header with a zero size and `End`
// fills it in, so atoms nest by calling them in order. A QT atom container (the form of the
// VR world, node information and panorama samples) is a 12-byte zero header followed by the
// root atom 'sean' (ID 1), each QT atom being (size, type, ID, 0, child count, 0) and then
// either its data or its children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qtvr {

constexpr uint32_t FourCC(std::string_view code) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I16(int16_t v) { U16(uint16_t(v)); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  // IEEE single precision, big-endian.
  void F32(float v);
  // 16.16 fixed point.
  void Fixed(double v) { I32(int32_t(v * 65536.0)); }
  void Type(std::string_view code) { U32(FourCC(code)); }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void Bytes(const void* data, size_t count);
  void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
  // A length byte and the text, padded with zeros to `fieldSize` bytes (0: no padding).
  void PascalString(std::string_view text, size_t fieldSize);
  // The identity matrix of a movie or track header.
  void UnityMatrix();

  // Movie atoms: Begin returns where the atom starts, End writes its size.
  size_t Begin(std::string_view type);
  void End(size_t start);

  void PatchU32(size_t at, uint32_t v);
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// One atom of a QT atom container: data for a leaf, children otherwise.
struct QTAtom {
  uint32_t type = 0;
  uint32_t id = 1;
  std::vector<uint8_t> data;
  std::vector<QTAtom> children;
};

// The container as stored in a sample or a sample description: header, then 'sean' holding
// the atoms given.
std::vector<uint8_t> SerializeAtomContainer(const std::vector<QTAtom>& atoms);

}  // namespace qtvr
