// Reads back what the movie writer made: movie atoms by path and QT atom containers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qtvr::test {

uint32_t U32(const uint8_t* p);
uint16_t U16(const uint8_t* p);
float F32(const uint8_t* p);
std::string Code(uint32_t v);

// A movie atom: its type and payload (after the 8-byte header).
struct MovieAtom {
  std::string type;
  std::vector<uint8_t> payload;
};

// The atoms that follow each other in `bytes`; empty when a size does not fit.
std::vector<MovieAtom> ReadAtoms(const std::vector<uint8_t>& bytes);
// Children of a container atom.
std::vector<MovieAtom> Children(const MovieAtom& atom);
// The first atom of each type along the path, or an empty atom.
MovieAtom Find(const std::vector<MovieAtom>& atoms, std::initializer_list<std::string_view> path);
std::vector<MovieAtom> All(const std::vector<MovieAtom>& atoms, std::string_view type);

// A QT atom: type, ID and either data or children.
struct QTAtomRead {
  std::string type;
  uint32_t id = 0;
  std::vector<uint8_t> data;
  std::vector<QTAtomRead> children;
};
// The root 'sean' atom of a container (checked: zero header, sizes inside the bytes); an
// atom of type "bad" when the container does not hold together.
QTAtomRead ReadAtomContainer(const std::vector<uint8_t>& bytes);
const QTAtomRead* Child(const QTAtomRead& atom, std::string_view type, uint32_t id = 0);

}  // namespace qtvr::test
