// Every layout of BMP that writers make reads to the same picture, and a BMP that gained, lost
// or garbled bytes is refused rather than read with shifted rows, clipped runs or black pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"

namespace qim::codecs {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds small BMP files byte by byte and checks what DecodeImageMemory makes of them. A Layout
// picks the depth, compression and header; Tables and PixelData turn it into bytes, and Assemble
// puts headers with matching sizes in front. IndexAt defines the picture both for the writers and
// for ExpectThePicture, so the two cannot drift apart. One test decodes well-formed variants, the
// other damages a valid file and expects a refusal. Patches use fixed offsets: the file header
// takes 14 bytes and the info header starts right after it.
constexpr int kWidth = 6, kHeight = 3;
// Index of the pixel at x, y (top-down) into kColours: pairs of equal pixels, so runs have
// something to repeat.
int IndexAt(int x, int y) {
  // Row 0 is 0,0,1,1,2,2, row 1 is 1,1,2,2,3,3 and row 2 is 2,2,3,3,0,0, so the rows differ and a
  // swapped or shifted row shows.
  return (x / 2 + y) % 4;
}
// B, G, R: black, blue, green, red.
constexpr uint8_t kColours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

void Put16(Bytes& b, uint16_t v) {
  b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void Put32(Bytes& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
// Overwrites four bytes in place, so the file keeps its length and later offsets stay valid; all
// four must already exist.
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Le32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The tests fill this by position, as in {8, 0, false, 12}, so the order of the fields matters.
struct Layout {
  uint16_t bits = 24;
  // 0 stores plain rows, 1 run-length 8-bit, 2 run-length 4-bit, and 3 puts bit-field masks where
  // the palette would be.
  uint32_t compression = 0;
  // Written as a negative height. Run-length data ignore it and are stored bottom-up.
  bool topDown = false;
  uint32_t headerSize = 40;
  int paletteEntries = 4;  // the four colours, then black ones
};

// The four colours as a palette, or the bit-field masks, as the layout needs.
Bytes Tables(const Layout& layout) {
  Bytes b;
  if (layout.compression == 3) {
    for (uint32_t mask : layout.bits == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F}
                                           : std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF})
      Put32(b, mask);
  } else if (layout.bits <= 8) {
    for (int i = 0; i < layout.paletteEntries; ++i) {
      // The remainder keeps the index inside kColours, so entry 5 has the bytes of entry 1.
      const uint8_t* c = kColours[i % 4];
      b.insert(b.end(), c, c + 3);
      // Palette entries take three bytes after the 12-byte core header and four after the longer
      // ones.
      if (layout.headerSize != 12) b.push_back(0);
    }
  }
  return b;
}

// One row of pixels as stored, padded to four bytes.
Bytes Row(const Layout& layout, int y) {
  Bytes row;
  for (int x = 0; x < kWidth; ++x) {
    const int i = IndexAt(x, y);
    const uint8_t* c = kColours[i];
    switch (layout.bits) {
      case 1:
      case 4:
      case 8: {
        const int perByte = 8 / layout.bits;
        if (x % perByte == 0) row.push_back(0);
        // The leftmost pixel takes the highest bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0.
        // The mask cuts the index to the depth, so at 1 bit indexes 2 and 3 become 0 and 1, and
        // row 0 is stored as 0x30.
        row.back() |= uint8_t((i & ((1 << layout.bits) - 1)) << (8 - layout.bits * (1 + x % perByte)));
        break;
      }
      case 16:
        // With masks green has six bits and red starts at bit 11; without them each channel has
        // five bits and red starts at bit 10.
        Put16(row, layout.compression == 3 ? uint16_t((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3)
                                           : uint16_t((c[2] >> 3) << 10 | (c[1] >> 3) << 5 | c[0] >> 3));
        break;
      case 24:
        row.insert(row.end(), c, c + 3);
        break;
      case 32:
        row.insert(row.end(), {c[0], c[1], c[2], 0});
        break;
    }
  }
  // Six 24-bit pixels take 18 bytes and are padded to 20; six 8-bit ones take 6 and are padded to
  // 8.
  row.resize((row.size() + 3) / 4 * 4, 0);
  return row;
}

// Run-length rows: the first two pixels as a run, the other four as a literal, each row ended
// by an end-of-line mark and the picture by an end-of-picture mark.
Bytes RunLengthData(const Layout& layout) {
  Bytes data;
  for (int y = kHeight - 1; y >= 0; --y) {
    const auto index = [y](int x) { return uint8_t(IndexAt(x, y)); };
    if (layout.bits == 8) {
      // Pixels 0 and 1 are equal in each row, so one run covers them. The literal's four bytes are
      // an even number and need no padding. With its end-of-line mark a row takes 10 bytes, and
      // the bottom row comes first as 2,2,0,4,3,3,0,0,0,0.
      data.insert(data.end(), {2, index(0), 0, 4, index(2), index(3), index(4), index(5)});
    } else {
      // A 4-bit run byte holds two alternating indexes, and the literal's count is in pixels, not
      // bytes: 4 pixels in 2 bytes.
      data.insert(data.end(), {2, uint8_t(index(0) << 4 | index(1)), 0, 4, uint8_t(index(2) << 4 | index(3)),
                               uint8_t(index(4) << 4 | index(5))});
    }
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  return data;
}

Bytes PixelData(const Layout& layout) {
  if (layout.compression == 1 || layout.compression == 2) return RunLengthData(layout);
  Bytes data;
  for (int r = 0; r < kHeight; ++r) {
    const Bytes row = Row(layout, layout.topDown ? r : kHeight - 1 - r);
    data.insert(data.end(), row.begin(), row.end());
  }
  return data;
}

// A whole file whose headers give its true sizes; `trailer` follows the pixel data.
Bytes Assemble(const Layout& layout, const Bytes& data, const Bytes& trailer = {}) {
  const Bytes tables = Tables(layout);
  // Pixels start at 54 for 24 bits with a 40-byte header, and at 70 when a palette of four 4-byte
  // entries comes between.
  const uint32_t offset = 14 + layout.headerSize + uint32_t(tables.size());
  Bytes b = {'B', 'M'};
  Put32(b, offset + uint32_t(data.size() + trailer.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, layout.headerSize);
  if (layout.headerSize == 12) {
    Put16(b, kWidth), Put16(b, kHeight), Put16(b, 1), Put16(b, layout.bits);
  } else {
    // A top-down height of -3 is stored as 0xFFFFFFFD, whose last byte, at offset 25, the test's
    // trace looks at.
    Put32(b, kWidth), Put32(b, layout.topDown ? uint32_t(-kHeight) : kHeight);
    Put16(b, 1), Put16(b, layout.bits);
    Put32(b, layout.compression);
    Put32(b, uint32_t(data.size()));
    // The rest of the header is zero, including the colour count at 14 + 32, which then leaves the
    // palette's length to the depth.
    b.resize(14 + layout.headerSize, 0);
  }
  b.insert(b.end(), tables.begin(), tables.end());
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

Bytes Assemble(const Layout& layout) {
  return Assemble(layout, PixelData(layout));
}

// Fails with the first pixel that differs from IndexAt's colours.
void ExpectThePicture(const Bytes& file) {
  DecodedImage image;
  ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), image), kImageOk);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  ASSERT_EQ(image.bitsPerPixel, 24);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &image.pixels[size_t(y * kWidth + x) * 3];
      const uint8_t* c = kColours[IndexAt(x, y)];
      // 1-bit pictures hold the first two colours only.
      ASSERT_TRUE(std::memcmp(p, c, 3) == 0 || std::memcmp(p, kColours[IndexAt(x, y) % 2], 3) == 0)
          << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
}

TEST(BmpVariants, EveryWellFormedLayoutReadsToThePicture) {
  struct Case {
    const char* name;
    std::function<Bytes()> file;
  };
  std::vector<Case> cases;
  // Twelve unnamed cases. The lambdas capture by value because they run after these loops have
  // ended.
  for (uint16_t bits : {1, 4, 8, 16, 24, 32})
    for (bool topDown : {false, true}) cases.push_back({nullptr, [=] { return Assemble({bits, 0, topDown}); }});
  const Case named[] = {
      {"run-length 8",
       [] {
         return Assemble({8, 1});
       }},
      {"run-length 4",
       [] {
         return Assemble({4, 2});
       }},
      {"bit fields 5-6-5",
       [] {
         return Assemble({16, 3});
       }},
      {"bit fields 32",
       [] {
         return Assemble({32, 3, true});
       }},
      {"core header",
       [] {
         return Assemble({24, 0, false, 12});
       }},
      {"core header palette",
       [] {
         return Assemble({8, 0, false, 12});
       }},
      {"profile after the pixels",
       [] {
         const Layout layout{24, 0, false, 124};
         Bytes file = Assemble(layout, PixelData(layout), Bytes(40, 'p'));
         Set32(file, 14 + 56, 0x4D424544);
         // The profile's position is counted from the info header, not the file's start, hence the
         // 14 taken off: 238 - 40 - 14 = 184, which is the 124-byte header plus 60 bytes of
         // pixels.
         Set32(file, 14 + 112, uint32_t(file.size() - 40 - 14));
         Set32(file, 14 + 116, 40);
         return file;
       }},
      {"two spare bytes the headers count",
       [] {
         Bytes file = Assemble({24}, PixelData({24}), {0, 0});
         // Assemble gave the pixel data's size as 60 and counted the trailer only in the file's
         // length; now both sizes include the two spare bytes.
         Set32(file, 14 + 20, uint32_t(PixelData({24}).size() + 2));
         return file;
       }},
      {"last row's padding left out, as the headers say",
       [] {
         Bytes data = PixelData({24});
         // The last 18 bytes of pixels stay whole and only their two padding bytes go, so the size
         // given is 58.
         data.resize(data.size() - 2);
         return Assemble({24}, data);
       }},
      {"run-length rows run on into the padding",
       [] {
         Bytes data = RunLengthData({8, 1});
         // Offset 8 lies just before the first stored row's end-of-line mark. Six pixels are drawn
         // by then, and two more reach 8, the padded row width, without passing it.
         data.insert(data.begin() + 8, {2, 3});
         return Assemble({8, 1}, data);
       }},
      {"run-length with the file's length left open",
       [] {
         Bytes file = Assemble({8, 1});
         Set32(file, 2, 0);
         return file;
       }},
      {"run-length with its data's size left open",
       [] {
         Bytes file = Assemble({4, 2});
         Set32(file, 14 + 20, 0);
         return file;
       }},
      // A palette shorter than the depth allows, its length counted: the used indexes lie in it.
      {"8-bit, four colours counted",
       [] {
         Bytes file = Assemble({8});
         Set32(file, 14 + 32, 4);
         return file;
       }},
      {"run-length 4, four colours counted",
       [] {
         Bytes file = Assemble({4, 2});
         Set32(file, 14 + 32, 4);
         return file;
       }},
      {"4-bit, the whole palette, no count",
       [] {
         return Assemble({4, 0, true, 40, 16});
       }},
  };
  cases.insert(cases.end(), std::begin(named), std::end(named));
  for (const Case& c : cases) {
    const Bytes file = c.file();
    // With a 40-byte header byte 28 holds the depth, and byte 25 is the height's top byte, 0xFF
    // when negative.
    SCOPED_TRACE(c.name ? c.name : ("bits " + std::to_string(file[28]) + (file[25] == 0xFF ? " top-down" : "")));
    // A failed ASSERT leaves only this helper, so the remaining cases still run.
    ExpectThePicture(file);
  }
}

// Damages one well-formed file. The file header's size is kept unless the case says otherwise,
// as a file damaged in transit keeps it.
Bytes Damaged(const Layout& layout, const std::function<void(Bytes&)>& damage) {
  Bytes file = Assemble(layout);
  damage(file);
  return file;
}

TEST(BmpVariants, DamagedFilesAreRefused) {
  const Layout plain{24};
  const Layout rle8{8, 1};
  const Layout rle4{4, 2};
  const size_t plainPixels = 14 + 40;
  // The 16 is the palette of four 4-byte entries that both run-length layouts carry.
  const size_t rlePixels = 14 + 40 + 16;
  // Makes the file header agree with the new length, so that the refusal has to come from another
  // check.
  const auto resized = [](Bytes& f) { Set32(f, 2, uint32_t(f.size())); };
  struct Case {
    const char* name;
    Bytes file;
  };
  // Row limits count the padding, which makes 8 pixels at 8 and at 4 bits: a run of 5 plus the
  // literal of 4, or the run of 2 plus a literal of 7, gives 9. Width 5 needs 16 bytes a row, so
  // three rows take 48 of the 60 present.
  const Case cases[] = {
      {"a byte inserted in the pixels", Damaged(plain, [&](Bytes& f) { f.insert(f.begin() + plainPixels + 7, 9); })},
      {"a byte lost from the pixels", Damaged(plain, [&](Bytes& f) { f.erase(f.begin() + plainPixels + 7); })},
      {"cut in the last row", Damaged(plain, [](Bytes& f) { f.resize(f.size() - 8); })},
      {"cut in the last row, its header mended", Damaged(plain, [&](Bytes& f) { f.resize(f.size() - 8), resized(f); })},
      {"pixels said to start a byte later", Damaged(plain, [](Bytes& f) { ++f[10]; })},
      {"pixels said to start a byte earlier", Damaged(plain, [](Bytes& f) { --f[10]; })},
      {"a narrower width", Damaged(plain, [](Bytes& f) { --f[18]; })},
      {"a row more than the header says", Damaged(plain, [&](Bytes& f) { f.insert(f.end(), 20, 0), resized(f); })},
      {"file header longer than the file", Damaged(plain, [](Bytes& f) { f.resize(f.size() - 20); })},
      {"a run past its row's padding", Damaged(rle8, [&](Bytes& f) { f[rlePixels] = 5; })},
      {"a literal past its row's padding", Damaged(rle8, [&](Bytes& f) { f[rlePixels + 3] = 7; })},
      {"a 4-bit run past its row's padding", Damaged(rle4, [&](Bytes& f) { f[rlePixels] = 5; })},
      {"a run after the last row", Damaged(rle8,
                                           [&](Bytes& f) {
                                             // Goes in between the last row's end-of-line mark and
                                             // the end-of-picture mark, where no row is left to
                                             // draw into.
                                             f.insert(f.end() - 2, {1, 1}), resized(f);
                                           })},
      {"a move past the top", Damaged(rle8,
                                      [&](Bytes& f) {
                                        // 0, 2 is a move, here by 0 columns and 3 rows: from row 0
                                        // it lands on row 3, while the rows end at 2.
                                        f.insert(f.begin() + rlePixels, {0, 2, 0, 3}), resized(f);
                                      })},
      {"no end-of-picture mark", Damaged(rle8, [&](Bytes& f) { f.resize(f.size() - 2), resized(f); })},
      {"an end-of-picture mark in the first row",
       Damaged(rle8, [&](Bytes& f) { f[rlePixels] = 0, f[rlePixels + 1] = 1; })},
      {"a byte inserted in the runs", Damaged(rle8, [&](Bytes& f) { f.insert(f.begin() + rlePixels + 10, 2); })},
      // The colour count cut below the indexes in use: they would read as black.
      {"8-bit, colour count cut to 2", Damaged(Layout{8}, [](Bytes& f) { Set32(f, 14 + 32, 2); })},
      {"4-bit, colour count cut to 2", Damaged(Layout{4}, [](Bytes& f) { Set32(f, 14 + 32, 2); })},
      {"run-length 8, colour count cut to 2", Damaged(rle8, [](Bytes& f) { Set32(f, 14 + 32, 2); })},
      {"run-length 4, colour count cut to 3", Damaged(rle4, [](Bytes& f) { Set32(f, 14 + 32, 3); })},
      {"an index past the palette", Damaged(Layout{8}, [&](Bytes& f) { f[rlePixels + 1] = 4; })},
      {"runs said to start a run later", Damaged(rle8, [](Bytes& f) { f[10] += 2; })},
      {"runs declared two bytes shorter", Damaged(rle8, [](Bytes& f) { Set32(f, 14 + 20, Le32At(f, 14 + 20) - 2); })},
      {"runs declared longer than the file",
       Damaged(rle4, [](Bytes& f) { Set32(f, 14 + 20, Le32At(f, 14 + 20) + 2); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image;
    // EXPECT rather than ASSERT, so one accepted file does not hide the results of the cases after
    // it.
    EXPECT_EQ(DecodeImageMemory(c.file.data(), c.file.size(), image), kErrUnreadableImage);
  }
}

}  // namespace
}  // namespace qim::codecs
