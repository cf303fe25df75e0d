/*
 * Builds a movie from a template by swapping in a new picture. swfExportMyData finds the
 * template's first bitmap tag and copies everything before it, then writes the JPEG under the same
 * code and id and a shape that shows it, and copies the rest from behind the tag that followed the
 * bitmap. The steps work together through the file positions, so their order matters. The length
 * in the movie's header is corrected last, when the size is known.
 */
#include "app/edit/webexport/swf_movie.h"

#include <algorithm>
#include <vector>

#include "app/edit/webexport/swf_bits.h"

namespace {

// Covers the largest header: 8 fixed bytes, a rectangle of at most 5 + 4 * 31 bits (17 bytes) and
// 4 bytes for rate and count make 29. A file shorter than the probe is refused.
constexpr int kSwfHeaderProbe = 42;
constexpr int kTwipsPerPixel = 20;
constexpr uint8_t kClippedBitmapFill = 0x41;

bool ReadExact(FILE* file, void* buffer, size_t size) {
  return std::fread(buffer, 1, size, file) == size;
}

bool ReadWord(FILE* file, uint16_t& value) {
  uint8_t bytes[2];
  if (!ReadExact(file, bytes, 2)) return false;
  value = uint16_t(bytes[0] | (bytes[1] << 8));
  return true;
}

bool ReadDWord(FILE* file, uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadExact(file, bytes, 4)) return false;
  const uint8_t* p = bytes;
  value = swfGetDWord(p);
  return true;
}

// Puts the position back where it was, so it can be called in the middle of reading; -1 on
// failure.
long long FileSize(FILE* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (std::fseek(file, at, SEEK_SET) != 0) return -1;
  return size;
}

// One side of the shape, `length` twips long (>= 0), cut into pieces of at most 57600 twips
// with the remainder last; a remainder of 0 is still written, as a 2-bit zero.
void WriteSide(uint8_t*& p, int& used, int32_t length, int32_t direction, bool vertical) {
  const int32_t pieces = length / kSwfEdgePieceTwips + 1;
  for (int32_t i = 0; i < pieces; ++i) {
    // 60000 twips make two pieces, 57600 and 2400.
    const int32_t delta = direction * (i + 1 < pieces ? kSwfEdgePieceTwips : length % kSwfEdgePieceTwips);
    const int bits = std::max(swfGetS32NeededBits(delta), 2);
    swfSetBits(1, p, used, 1);  // edge
    swfSetBits(1, p, used, 1);  // straight
    // The width is stored less 2 in four bits, so 17 is the most it can hold. A full piece of
    // 57600 needs just that: 16 bits and the sign.
    swfSetBits(4, p, used, uint32_t(bits - 2));
    swfSetBits(1, p, used, 0);  // not a general line
    swfSetBits(1, p, used, vertical ? 1 : 0);
    swfSetSBits(bits, p, used, delta);
  }
}

}  // namespace

// Reads from the current position but seeks from the file's start, so the file must be at its
// beginning. On success it is left at the first tag.
int swfCheckHeader(FILE* file) {
  uint8_t header[kSwfHeaderProbe];
  if (!file || !ReadExact(file, header, sizeof header)) return 0;
  if (header[0] != 'F' || header[1] != 'W' || header[2] != 'S') return 0;
  const uint8_t* p = header + 8;  // after the signature, version and file length
  SRECT frame;
  swfGetRect(&frame, p);
  swfGetWord(p);  // frame rate
  swfGetWord(p);  // frame count
  return std::fseek(file, long(p - header), SEEK_SET) == 0 ? 1 : 0;
}

// The tag word holds the code above a 6-bit length, and a length of 63 means that a 32-bit one
// follows: 0x00BF is code 2 in long form. The first two body bytes are taken as the id whatever
// the tag is, and the file is left at the next tag.
int swfCheckTag(FILE* file, unsigned short& code, unsigned short& id) {
  uint16_t word = 0;
  if (!ReadWord(file, word)) return 0;
  code = uint16_t(word >> 6);
  uint32_t length = word & 0x3F;
  if (length == 0x3F && !ReadDWord(file, length)) return 0;
  uint16_t first = 0;
  if (!ReadWord(file, first)) return 0;
  id = first;
  // A body shorter than the id just read steps back again.
  return std::fseek(file, long(length) - 2, SEEK_CUR) == 0 ? 1 : 0;
}

// The outputs are set only on success. restStart lies behind the tag that follows the bitmap,
// whatever that tag is, so the caller drops both.
int swfGetNeededTagOffset(FILE* file, int& tagStart, unsigned short& code, unsigned short& id, int& restStart) {
  if (!swfCheckHeader(file)) return 0;
  const long long size = FileSize(file);
  for (;;) {
    // Seeking past the end of a file succeeds, so a scan that runs off the end is stopped by the
    // failing read in swfCheckTag.
    const long start = std::ftell(file);
    unsigned short tagCode = 0, tagId = 0;
    if (start < 0 || !swfCheckTag(file, tagCode, tagId)) return 0;
    if (tagCode != kSwfTagDefineBits && tagCode != kSwfTagDefineBitsJpeg2) continue;
    unsigned short nextCode = 0, nextId = 0;
    if (!swfCheckTag(file, nextCode, nextId)) return 0;
    const long rest = std::ftell(file);
    // A tag that claims more than the file holds: the file ended first.
    if (rest < 0 || rest > size || rest > INT32_MAX) return 0;
    tagStart = int(start);
    code = tagCode;
    id = tagId;
    restStart = int(rest);
    return 1;
  }
}

// A negative count copies up to the end. A source that ends before the count is reached still
// gives 1; only a short write gives 0.
int swfCopyFile(FILE* to, FILE* from, long long count) {
  uint8_t block[1024];
  while (count != 0) {
    const size_t want = count < 0 ? sizeof block : size_t(std::min<long long>(count, sizeof block));
    const size_t got = std::fread(block, 1, want, from);
    if (got == 0) break;
    if (std::fwrite(block, 1, got, to) != got) return 0;
    if (count > 0) count -= (long long)got;
  }
  return 1;
}

int swfWriteMyJpg(FILE* out, FILE* jpeg, unsigned short code, unsigned short id) {
  // FileSize restores this position, so the copy below starts at the first byte of the JPEG.
  if (std::fseek(jpeg, 0, SEEK_SET) != 0) return 0;
  const long long size = FileSize(jpeg);
  if (size < 0 || size > (long long)UINT32_MAX - 2) return 0;
  uint8_t header[8];
  uint8_t* p = header;
  // Always the long form: code 21 gives 21 * 64 + 63 = 0x057F. The length that follows counts the
  // two id bytes as well as the JPEG.
  swfSetWord(p, uint16_t(code * 64 + 63));
  swfSetDWord(p, uint32_t(size + 2));
  swfSetWord(p, id);
  if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return 0;
  return swfCopyFile(out, jpeg, -1);
}

int swfWriteMyShape(FILE* out, unsigned short id, int width, int height, int maxHeight) {
  if (width <= 0 || height <= 0) return 0;
  // Scale is in twips per picture pixel, 20 at full size. A picture of 1000 x 640 with a limit of
  // 320 gets ht = 6400, scale = 10 and wt = 10000, so the proportions stay.
  double scale = kTwipsPerPixel;
  int32_t wt = width * kTwipsPerPixel, ht = height * kTwipsPerPixel;
  if (height >= maxHeight) {
    ht = maxHeight * kTwipsPerPixel;
    scale = double(ht) / height;
    wt = int32_t(width * scale);
  }
  const int32_t piecesAcross = wt / kSwfEdgePieceTwips + 1, piecesDown = ht / kSwfEdgePieceTwips + 1;
  // Each piece takes at most 8 + 17 bits; the fixed part stays well under 64 bytes.
  std::vector<uint8_t> tag(size_t(64 + 4 * (piecesAcross + piecesDown) * 4), 0);
  // Leaves 6 bytes for the tag word and the 32-bit length, which is known only at the end.
  uint8_t* p = tag.data() + 6;  // the header is filled in last
  swfSetWord(p, id);
  swfSetRect(p, SRECT{0, wt, 0, ht});
  swfSetByte(p, 1);  // fill styles
  swfSetByte(p, kClippedBitmapFill);
  // The fill uses the bitmap whose id is one below the shape's, so the caller must pass the JPEG's
  // id plus 1.
  swfSetWord(p, uint16_t(id - 1));
  const int32_t whole = int32_t(scale);
  // Converts the scale to 16.16 fixed point: 12.5 becomes (12 << 16) | 32768 = 819200.
  const int32_t fixed = int32_t((uint32_t(whole) << 16) | uint32_t((scale - whole) * 65536.0));
  MATRIX fill;
  fill.scaleX = fill.scaleY = fixed;
  swfSetMatrix(p, fill);
  swfSetByte(p, 0);  // line styles
  int used = 0;
  swfSetBits(4, p, used, 1);  // fill index bits
  swfSetBits(4, p, used, 0);  // line index bits
  // Style change: move to the bottom right corner with fill style 1.
  swfSetBits(1, p, used, 0);
  swfSetBits(1, p, used, 0);  // new styles
  swfSetBits(1, p, used, 0);  // line style
  swfSetBits(1, p, used, 1);  // fill style 1
  swfSetBits(1, p, used, 0);  // fill style 0
  swfSetBits(1, p, used, 1);  // move to
  const int moveBits = std::max(swfGetS32NeededBits(wt), swfGetS32NeededBits(ht));
  swfSetBits(5, p, used, uint32_t(moveBits));
  swfSetSBits(moveBits, p, used, wt);
  swfSetSBits(moveBits, p, used, ht);
  // The chosen fill index, one bit wide as declared by the fill index bits above.
  swfSetBits(1, p, used, 1);
  // The four sides start at the bottom right corner and add up to zero in both directions, which
  // closes the outline.
  WriteSide(p, used, wt, -1, false);  // bottom, leftwards
  WriteSide(p, used, ht, -1, true);   // left, upwards
  WriteSide(p, used, wt, 1, false);   // top, rightwards
  WriteSide(p, used, ht, 1, true);    // right, downwards
  swfSetBits(6, p, used, 0);          // end of shape
  swfSetBitsEnd(p, used);

  const size_t length = size_t(p - tag.data());
  uint8_t* head = tag.data();
  swfSetWord(head, uint16_t(kSwfTagDefineShape * 64 + 63));
  // The length counts the body only, without the 6 header bytes.
  swfSetDWord(head, uint32_t(length - 6));
  if (std::fseek(out, 0, SEEK_END) != 0) return 0;
  return std::fwrite(tag.data(), 1, length, out) == length ? 1 : 0;
}

// Writes the file's size into the header's length field at offset 4. It must come after all other
// writing; a file under 8 bytes has no complete field and is refused.
int swfUpdateFileSize(FILE* file) {
  if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  if (size < 8 || size > long(UINT32_MAX)) return 0;
  uint8_t bytes[4];
  uint8_t* p = bytes;
  swfSetDWord(p, uint32_t(size));
  if (std::fseek(file, 4, SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, file) != 4) return 0;
  return std::fflush(file) == 0 ? 1 : 0;
}

// The template must be at its start and out empty. After each of the 8 steps progress gets a value
// between the two bounds, for 10 to 90 first 20 and then 30, and a true answer stops the export.
// On 0 out may hold part of a movie; the files stay open for the caller to close.
int swfExportMyData(FILE* out, FILE* templateFile, FILE* jpeg, int width, int height, int progressFrom, int progressTo,
                    SwfProgress progress, void* progressData) {
  if (!out || !templateFile || !jpeg) return 0;
  int step = 0;
  auto stepDone = [&] {
    ++step;
    return !(progress && progress(progressFrom + ((progressTo - progressFrom) * step) / 8, progressData));
  };
  int tagStart = 0, restStart = 0;
  unsigned short code = 0, id = 0;
  if (!swfGetNeededTagOffset(templateFile, tagStart, code, id, restStart) || !stepDone()) return 0;
  // The search has moved the template's position, so the copy of its first part needs a rewind.
  if (std::fseek(templateFile, 0, SEEK_SET) != 0 || !stepDone()) return 0;
  if (!swfCopyFile(out, templateFile, tagStart) || !stepDone()) return 0;
  if (!swfWriteMyJpg(out, jpeg, code, id) || !stepDone()) return 0;
  if (!swfWriteMyShape(out, uint16_t(id + 1), width, height, kSwfShapeMaxHeight) || !stepDone()) return 0;
  if (std::fseek(templateFile, restStart, SEEK_SET) != 0 || !stepDone()) return 0;
  if (!swfCopyFile(out, templateFile, -1) || !stepDone()) return 0;
  if (!swfUpdateFileSize(out) || !stepDone()) return 0;
  return 1;
}
