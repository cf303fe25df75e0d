/*
 * Builds big-endian bytes in one growing buffer whose atom sizes are filled in late. The writer
 * notes where an atom starts, puts a zero size there, appends the contents and then patches the
 * size, so nested atoms need no sizes beforehand. Containers use the same scheme, walking a tree
 * of atoms recursively under one root.
 */
#include "app/stitchui/qtvr/atom_writer.h"

#include <bit>
#include <cstring>

namespace qtvr {

namespace {

constexpr size_t kQTAtomHeader = 20;
constexpr size_t kContainerHeader = 12;

void WriteQTAtom(ByteWriter& out, const QTAtom& atom) {
  const size_t start = out.Size();
  out.U32(0);
  out.U32(atom.type);
  out.U32(atom.id);
  out.U16(0);
  out.U16(uint16_t(atom.children.size()));
  out.U32(0);
  // Data goes out only for a leaf; an atom with children writes those instead.
  if (atom.children.empty()) out.Bytes(atom.data);
  for (const QTAtom& child : atom.children) WriteQTAtom(out, child);
  // The size counts the 20-byte header too: a leaf with 4 data bytes gets 24.
  out.PatchU32(start, uint32_t(out.Size() - start));
}

}  // namespace

void ByteWriter::U16(uint16_t v) {
  bytes_.push_back(uint8_t(v >> 8));
  bytes_.push_back(uint8_t(v));
}

void ByteWriter::U32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(uint8_t(v >> shift));
}

void ByteWriter::F32(float v) {
  U32(std::bit_cast<uint32_t>(v));
}

void ByteWriter::Bytes(const void* data, size_t count) {
  if (count == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
}

void ByteWriter::PascalString(std::string_view text, size_t fieldSize) {
  size_t length = text.size() > 255 ? 255 : text.size();
  // One byte of the field holds the length, so a 32-byte field keeps at most 31 characters.
  if (fieldSize && length > fieldSize - 1) length = fieldSize - 1;
  U8(uint8_t(length));
  Bytes(text.data(), length);
  if (fieldSize) Zeros(fieldSize - 1 - length);
}

void ByteWriter::UnityMatrix() {
  // a b u / c d v / x y w: 16.16 except u, v, w which are 2.30.
  for (uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) U32(v);
}

size_t ByteWriter::Begin(std::string_view type) {
  const size_t start = bytes_.size();
  U32(0);
  Type(type);
  return start;
}

void ByteWriter::End(size_t start) {
  PatchU32(start, uint32_t(bytes_.size() - start));
}

void ByteWriter::PatchU32(size_t at, uint32_t v) {
  // Overwrites in place, so the four bytes from `at` must already be written.
  for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

std::vector<uint8_t> SerializeAtomContainer(const std::vector<QTAtom>& atoms) {
  ByteWriter out;
  out.Zeros(kContainerHeader);
  QTAtom root;
  root.type = FourCC("sean");
  root.id = 1;
  root.children = atoms;
  WriteQTAtom(out, root);
  static_assert(kQTAtomHeader == 20);
  return out.Take();
}

}  // namespace qtvr
