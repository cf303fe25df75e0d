// Small SWF movies built byte by byte for the writer tests, and a reader of what the writer
// made: the header, the tag list and the fields of a DefineShape.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/edit/webexport/swf_bits.h"

namespace swf_test {

struct TemplateSpec {
  char signature = 'F';    // 'C' for a compressed movie
  uint16_t jpegCode = 21;  // 6 or 21
  uint16_t jpegId = 5;
  bool longJpegHeader = false;  // the JPEG tag's length in the 32-bit form
  bool endAfterJpeg = false;    // nothing but the end tag after the JPEG tag
};

inline void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

inline void PutTag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body, bool longForm = false) {
  if (longForm || body.size() >= 0x3F) {
    PutWord(out, uint16_t(code << 6 | 0x3F));
    const uint32_t length = uint32_t(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
  } else {
    PutWord(out, uint16_t(code << 6 | body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
}

// Background, the JPEG tag, a stand-in shape (id + 1), a placement of it, a frame, the end.
inline std::vector<uint8_t> MakeTemplate(const TemplateSpec& spec) {
  std::vector<uint8_t> movie = {uint8_t(spec.signature), 'W', 'S', 6, 0, 0, 0, 0};
  uint8_t rect[32] = {};
  uint8_t* p = rect;
  swfSetRect(p, SRECT{0, 14400, 0, 6400});
  movie.insert(movie.end(), rect, p);
  PutWord(movie, 0x0C00);  // 12 frames a second
  PutWord(movie, 1);
  PutTag(movie, 9, {0x20, 0x20, 0x20});
  std::vector<uint8_t> jpeg = {uint8_t(spec.jpegId), uint8_t(spec.jpegId >> 8), 0xFF, 0xD8, 0xFF, 0xD9};
  PutTag(movie, spec.jpegCode, jpeg, spec.longJpegHeader);
  if (!spec.endAfterJpeg) {
    const uint16_t shape = uint16_t(spec.jpegId + 1);
    PutTag(movie, 2, {uint8_t(shape), uint8_t(shape >> 8), 1, 2, 3, 4});
    PutTag(movie, 26, {0x02, 1, 0, uint8_t(shape), uint8_t(shape >> 8)});
    PutTag(movie, 1, {});
  }
  PutTag(movie, 0, {});
  const uint32_t length = uint32_t(movie.size());
  for (int i = 0; i < 4; ++i) movie[4 + i] = uint8_t(length >> (8 * i));
  return movie;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return bytes;
}

// Width and height from the first frame header of the JPEG in bytes [at, end); 0 x 0 when none.
inline std::pair<int, int> JpegSize(const std::vector<uint8_t>& bytes, size_t at, size_t end) {
  size_t p = at + 2;
  while (p + 9 < end && bytes[p] == 0xFF) {
    const uint8_t marker = bytes[p + 1];
    const size_t length = size_t(bytes[p + 2] << 8 | bytes[p + 3]);
    if (marker >= 0xC0 && marker <= 0xC2) return {bytes[p + 7] << 8 | bytes[p + 8], bytes[p + 5] << 8 | bytes[p + 6]};
    p += 2 + length;
  }
  return {0, 0};
}

struct Tag {
  uint16_t word = 0;  // the header word as written
  uint16_t code = 0;
  uint32_t length = 0;
  size_t body = 0;  // offset of the body in the file
};

// The tags after the header; stops at the end tag or at the end of the bytes.
inline std::vector<Tag> ReadTags(const std::vector<uint8_t>& movie) {
  std::vector<Tag> tags;
  const uint8_t* p = movie.data() + 8;
  SRECT frame;
  swfGetRect(&frame, p);
  p += 4;
  while (p + 2 <= movie.data() + movie.size()) {
    Tag tag;
    tag.word = swfGetWord(p);
    tag.code = uint16_t(tag.word >> 6);
    tag.length = tag.word & 0x3F;
    if (tag.length == 0x3F) tag.length = swfGetDWord(p);
    tag.body = size_t(p - movie.data());
    tags.push_back(tag);
    if (tag.code == 0) break;
    p += tag.length;
  }
  return tags;
}

struct Edge {
  bool vertical = false;
  uint32_t countField = 0;
  int32_t delta = 0;
};

struct Shape {
  uint16_t id = 0;
  SRECT bounds;
  uint8_t fillCount = 0, fillType = 0;
  uint16_t bitmapId = 0;
  MATRIX fill;
  uint8_t lineCount = 0;
  uint32_t fillBits = 0, lineBits = 0;
  uint32_t styleFlags = 0;  // the five flags after the type bit
  int32_t moveX = 0, moveY = 0;
  uint32_t fillStyle1 = 0;
  std::vector<Edge> edges;
  size_t bytes = 0;  // how many bytes the records took
};

inline Shape ReadShape(const uint8_t* body) {
  Shape s;
  const uint8_t* p = body;
  s.id = swfGetWord(p);
  swfGetRect(&s.bounds, p);
  s.fillCount = swfGetByte(p);
  s.fillType = swfGetByte(p);
  s.bitmapId = swfGetWord(p);
  swfGetMatrix(&s.fill, p);
  s.lineCount = swfGetByte(p);
  uint8_t byte = 0;
  int left = 0;
  s.fillBits = swfGetBits(4, p, byte, left);
  s.lineBits = swfGetBits(4, p, byte, left);
  swfGetBits(1, p, byte, left);  // a style change record
  s.styleFlags = swfGetBits(5, p, byte, left);
  const int moveBits = int(swfGetBits(5, p, byte, left));
  s.moveX = swfGetSBits(moveBits, p, byte, left);
  s.moveY = swfGetSBits(moveBits, p, byte, left);
  s.fillStyle1 = swfGetBits(int(s.fillBits), p, byte, left);
  for (;;) {
    if (!swfGetBits(1, p, byte, left)) {
      if (swfGetBits(5, p, byte, left) == 0) break;  // the end record
      return s;                                      // an unexpected style change
    }
    Edge e;
    swfGetBits(1, p, byte, left);  // straight
    e.countField = swfGetBits(4, p, byte, left);
    swfGetBits(1, p, byte, left);  // general line flag
    e.vertical = swfGetBits(1, p, byte, left) != 0;
    e.delta = swfGetSBits(int(e.countField) + 2, p, byte, left);
    s.edges.push_back(e);
  }
  s.bytes = size_t(p - body);
  return s;
}

}  // namespace swf_test
