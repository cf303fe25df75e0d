/*
 * Parses movie bytes back into atoms for the tests. ReadAtoms splits one level of ordinary atoms,
 * and Find walks down a path by splitting each payload in turn. ReadAtomContainer reads the other
 * format, QuickTime atom containers, as a tree. Malformed input gives an empty result or an atom
 * of type "bad", not an exception.
 */
#include "movie_reader.h"

#include <bit>
#include <cstring>

namespace qtvr::test {

uint32_t U32(const uint8_t* p) {
  // Widened before the shift, as a byte of 0x80 or more moved up by 24 would not fit an int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t U16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}
float F32(const uint8_t* p) {
  return std::bit_cast<float>(U32(p));
}
std::string Code(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::vector<MovieAtom> ReadAtoms(const std::vector<uint8_t>& bytes) {
  std::vector<MovieAtom> atoms;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = U32(&bytes[at]);
    // A size below 8 could not cover the header, and 0 would keep the loop in place.
    if (size < 8 || at + size > bytes.size()) return {};
    atoms.push_back({Code(U32(&bytes[at + 4])), {bytes.begin() + long(at + 8), bytes.begin() + long(at + size)}});
    at += size;
  }
  if (at != bytes.size()) return {};
  return atoms;
}

std::vector<MovieAtom> Children(const MovieAtom& atom) {
  return ReadAtoms(atom.payload);
}

// Takes the first match at each level and never goes back to try a later sibling. A missing step
// gives an atom with an empty type.
MovieAtom Find(const std::vector<MovieAtom>& atoms, std::initializer_list<std::string_view> path) {
  std::vector<MovieAtom> level = atoms;
  MovieAtom found;
  for (std::string_view type : path) {
    found = {};
    for (const MovieAtom& a : level) {
      if (a.type == type) {
        found = a;
        break;
      }
    }
    if (found.type.empty()) return {};
    level = Children(found);
  }
  return found;
}

std::vector<MovieAtom> All(const std::vector<MovieAtom>& atoms, std::string_view type) {
  std::vector<MovieAtom> out;
  for (const MovieAtom& a : atoms) {
    if (a.type == type) out.push_back(a);
  }
  return out;
}

namespace {

bool ReadQTAtom(const std::vector<uint8_t>& bytes, size_t& at, size_t end, QTAtomRead& out) {
  if (at + 20 > end) return false;
  const uint32_t size = U32(&bytes[at]);
  if (size < 20 || at + size > end) return false;
  out.type = Code(U32(&bytes[at + 4]));
  out.id = U32(&bytes[at + 8]);
  const uint16_t childCount = U16(&bytes[at + 14]);
  size_t inner = at + 20;
  const size_t atomEnd = at + size;
  // An atom holds either data or children, never both; the count at byte 14 decides.
  if (childCount == 0) {
    out.data.assign(bytes.begin() + long(inner), bytes.begin() + long(atomEnd));
  } else {
    for (uint16_t i = 0; i < childCount; ++i) {
      QTAtomRead child;
      if (!ReadQTAtom(bytes, inner, atomEnd, child)) return false;
      out.children.push_back(std::move(child));
    }
    // The children must fill their parent exactly.
    if (inner != atomEnd) return false;
  }
  at = atomEnd;
  return true;
}

}  // namespace

QTAtomRead ReadAtomContainer(const std::vector<uint8_t>& bytes) {
  QTAtomRead bad;
  bad.type = "bad";
  // Twelve zero bytes come before the root atom.
  if (bytes.size() < 12) return bad;
  for (size_t i = 0; i < 12; ++i) {
    if (bytes[i] != 0) return bad;
  }
  size_t at = 12;
  QTAtomRead root;
  if (!ReadQTAtom(bytes, at, bytes.size(), root) || at != bytes.size() || root.type != "sean") return bad;
  return root;
}

// An id of 0 matches any. The pointer is valid only while `atom` lives unchanged.
const QTAtomRead* Child(const QTAtomRead& atom, std::string_view type, uint32_t id) {
  for (const QTAtomRead& c : atom.children) {
    if (c.type == type && (id == 0 || c.id == id)) return &c;
  }
  return nullptr;
}

}  // namespace qtvr::test
