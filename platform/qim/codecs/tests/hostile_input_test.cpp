// Damaged and hostile files: truncations and seeded random corruption of small valid files,
// plus the kept regression fixtures. Each input must give a clear result without reading
// outside its buffer (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "format_decoders.h"
#include "qim/codecs/exif.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace qim::codecs {
namespace {

using Bytes = std::vector<uint8_t>;

// The outcomes allowed for bytes in memory; a result outside this list, such as kErrFileNotFound,
// fails the test.
bool IsKnownResult(int result) {
  switch (result) {
    case kImageOk:
    case kErrOutOfMemory:
    case kErrImageTooLarge:
    case kErrUnreadableImage:
      return true;
    default:
      return false;
  }
}

// New pixel blocks are handed out uncleared; while one of these lives they are filled with a
// pattern first, so a decoder that leaves a byte unwritten decodes differently under another.
class NewPixelsFilledWith {
 public:
  explicit NewPixelsFilledWith(uint8_t pattern) { detail::FillNewPixelsWith(pattern); }
  // Turns filling off instead of restoring an earlier pattern, so these objects must not be
  // nested.
  ~NewPixelsFilledWith() { detail::FillNewPixelsWith(-1); }
  // A copy's destructor would end the filling while the original still lives.
  NewPixelsFilledWith(const NewPixelsFilledWith&) = delete;
  NewPixelsFilledWith& operator=(const NewPixelsFilledWith&) = delete;
};

int DecodeOverPattern(const Bytes& bytes, const DecodeOptions& options, uint8_t pattern, DecodedImage& image) {
  // Must be a named object: an unnamed temporary would be destroyed before the decode starts.
  const NewPixelsFilledWith filled(pattern);
  return DecodeImageMemory(bytes.data(), bytes.size(), image, options);
}

// Decodes in every mode; a success must describe its pixels consistently and write every one
// of them.
void CheckDecodes(const Bytes& bytes) {
  ImageFileInfo info;
  const int infoResult = ReadImageMemoryInfo(bytes.data(), bytes.size(), info);
  ASSERT_TRUE(IsKnownResult(infoResult)) << infoResult;
  // The second set of options fits the image to a 3 x 3 box, so the reducing path is checked as
  // well.
  for (const DecodeOptions& options : {DecodeOptions{}, DecodeOptions{true, 3, 3}}) {
    DecodedImage image, overOnes;
    const int result = DecodeOverPattern(bytes, options, 0x00, image);
    ASSERT_TRUE(IsKnownResult(result)) << result;
    // 0x00 and 0xFF differ in every bit, so a byte that is never written shows up as a difference
    // between the two images. The result code must not depend on the pattern either.
    ASSERT_EQ(DecodeOverPattern(bytes, options, 0xFF, overOnes), result);
    if (result == kImageOk) {
      ASSERT_GT(image.width, 0);
      ASSERT_EQ(image.pixels.size(), size_t(image.width) * image.height * (image.bitsPerPixel / 8));
      ASSERT_TRUE(image.pixels == overOnes.pixels) << "pixels left unwritten";
    } else {
      ASSERT_TRUE(image.pixels.empty());
    }
  }
}

// The entries are checked even when parsing fails: those kept up to that point must still be
// consistent, and an ExifData without entries must serialise to something that parses.
void CheckExif(const Bytes& bytes) {
  ExifData exif;
  const int result = ParseExif(bytes.data(), bytes.size(), exif);
  ASSERT_TRUE(result == kImageOk || result == kErrUnreadableImage);
  for (const ExifEntry& e : exif.entries()) ASSERT_EQ(e.value.size(), size_t(e.count) * ExifTypeSize(e.type));
  // Whatever was read must serialise and read back.
  const Bytes again = SerializeExif(exif);
  ExifData reread;
  ASSERT_EQ(ParseExif(again.data(), again.size(), reread), kImageOk);
  // Compares the number of entries only, not their values or the thumbnail.
  ASSERT_EQ(reread.entries().size(), exif.entries().size());
}

Bytes Encoded(ImageFormat format, int32_t bits) {
  // The odd width makes BMP rows need padding: 7 pixels of 24 bits are 21 bytes, stored as 24.
  const int32_t w = 7, h = 5, bytes = bits / 8;
  Bytes pixels(size_t(w) * h * bytes);
  // Wraps at 256 (i = 7 gives 259, stored as 3); all 105 bytes of the 24-bit image differ.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
  EncodeOptions options;
  options.format = format;
  options.xDpi = options.yDpi = 96;
  Bytes out;
  EXPECT_EQ(EncodeImage({pixels.data(), w, h, ptrdiff_t{w} * bytes, bits}, options, out), kImageOk);
  return out;
}

// A 4-bit BMP with a 16-entry palette, 5 x 3, top-down.
Bytes FourBitBmp() {
  // The pixels start at 14 + 40 + 64 = 118, after both headers and the palette. The height FD FF
  // FF FF is -3, and the minus sign means top-down. Header bytes past this array stay zero.
  const uint8_t head[] = {'B', 'M', 0, 0, 0, 0, 0, 0,    0,    0,    14 + 40 + 64, 0, 0, 0, 40,
                          0,   0,   0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF,         1, 0, 4, 0};
  Bytes b(14 + 40, 0);
  std::copy(std::begin(head), std::end(head), b.begin());
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i), 0});
  // Five 4-bit indices, 0 to 4, fill two and a half bytes; the row is padded to four.
  for (int row = 0; row < 3; ++row) b.insert(b.end(), {0x01, 0x23, 0x40, 0x00});
  return b;
}

// A run-length TGA, 6 x 2: one run packet and one raw packet per row, top-down.
Bytes RleTga() {
  // An 18-byte header: type 10 is run-length true colour, and 0x20 at the end puts the first row
  // on top.
  Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 2, 0, 24, 0x20};
  for (int row = 0; row < 2; ++row) {
    // The high bit marks a run and the low seven bits hold the count less one, so 0x82 is three
    // copies and 0x02 below is three literal pixels.
    b.insert(b.end(), {0x82, 10, 20, 30});                            // 3 copies
    b.insert(b.end(), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, uint8_t(row)});  // 3 literal pixels
  }
  return b;
}

// A colour-mapped TGA with a 16-bit colour map, 3 x 2.
Bytes MappedTga() {
  Bytes b = {0, 1, 1, 0, 0, 4, 0, 16, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0};
  // Red, green, blue and white with five bits a channel, low byte first.
  for (uint16_t c : {0x7C00, 0x03E0, 0x001F, 0x7FFF}) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8)});
  b.insert(b.end(), {0, 1, 2, 3, 2, 9});  // index 9 lies outside the map
  return b;
}

// Puts entries in four directories and adds a thumbnail, so that damage can reach each of them.
// The long maker name does not fit in an entry's four value bytes and is stored through an offset.
Bytes RichExif() {
  ExifData exif;
  exif.SetAscii(ExifIfd::kPrimary, exif_tag::kMake, "Camera maker with a long name");
  exif.SetShort(ExifIfd::kPrimary, exif_tag::kOrientation, 6);
  exif.SetRational(ExifIfd::kPrimary, exif_tag::kXResolution, 300, 1);
  exif.SetRational(ExifIfd::kExif, exif_tag::kExposureTime, 1, 250);
  exif.SetAscii(ExifIfd::kExif, exif_tag::kDateTimeOriginal, "2007:05:01 14:03:09");
  exif.SetLong(ExifIfd::kGps, 0x0006, 12);
  exif.SetShort(ExifIfd::kInterop, 0x0001, 1);
  exif.thumbnailJpeg = {0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3};
  return SerializeExif(exif);
}

struct Seed {
  const char* name;
  Bytes bytes;
  // Chooses CheckExif instead of CheckDecodes for these bytes.
  bool exif;
};

void PrintTo(const Seed& s, std::ostream* os) {
  *os << s.name;
}

std::vector<Seed> Seeds() {
  return {{"bmp24", Encoded(ImageFormat::kBmp, 24), false},
          {"bmp8", Encoded(ImageFormat::kBmp, 8), false},
          {"bmp4", FourBitBmp(), false},
          {"tga24", Encoded(ImageFormat::kTga, 24), false},
          {"tga8", Encoded(ImageFormat::kTga, 8), false},
          {"tgarle", RleTga(), false},
          {"tgamap", MappedTga(), false},
          {"exif", RichExif(), true},
          {"png", Encoded(ImageFormat::kPng, 24), false},
          {"tiff", Encoded(ImageFormat::kTiff, 24), false},
          {"jpeg", Encoded(ImageFormat::kJpeg, 24), false}};
}

class HostileInput : public testing::TestWithParam<Seed> {};

// The whole seed must decode first, or the cuts would prove little. A cut file may still decode;
// the checks ask only for a known result and consistent data.
TEST_P(HostileInput, SeedDecodesAndEveryTruncationFailsCleanly) {
  const Seed& seed = GetParam();
  if (seed.exif) {
    ExifData exif;
    ASSERT_EQ(ParseExif(seed.bytes.data(), seed.bytes.size(), exif), kImageOk);
    EXPECT_EQ(exif.Orientation(), 6);
    EXPECT_EQ(exif.thumbnailJpeg.size(), 7u);
  } else {
    DecodedImage image;
    ASSERT_EQ(DecodeImageMemory(seed.bytes.data(), seed.bytes.size(), image), kImageOk);
  }
  for (size_t length = 0; length < seed.bytes.size(); ++length) {
    // A copy of just this length, so a read past the cut leaves the buffer instead of finding the
    // rest of the seed.
    const Bytes cut(seed.bytes.begin(), seed.bytes.begin() + ptrdiff_t(length));
    if (seed.exif)
      CheckExif(cut);
    else
      CheckDecodes(cut);
    // A fatal failure in the helpers returns from the helper only. Without this test the loop
    // would run on and the failing length would go unnamed.
    if (HasFatalFailure()) FAIL() << "cut at " << length;
  }
}

TEST_P(HostileInput, SeededCorruptionFailsCleanly) {
  const Seed& seed = GetParam();
  // A fixed seed makes a failing round repeatable; adding or removing a call to random() changes
  // every input after it.
  std::mt19937 random(20261214);
  static constexpr uint32_t kExtremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  // Each round costs up to four decodes, so the larger seeds get fewer rounds.
  const int rounds = seed.bytes.size() > 4000 ? 300 : 2000;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts from the intact seed, so damage does not pile up.
    Bytes bytes = seed.bytes;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // Header fields matter most: favour the first 64 bytes.
      const size_t at = random() % 2 ? random() % std::min<size_t>(64, bytes.size()) : random() % bytes.size();
      if (random() % 3 == 0) {
        const uint32_t v = kExtremes[random() % std::size(kExtremes)];
        // Written low byte first and clipped at the end: 0x80000000 becomes 00 00 00 80, and two
        // bytes before the end only the first two are written.
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = uint8_t(v >> (8 * i));
      } else {
        bytes[at] ^= uint8_t(1u << (random() % 8));
      }
    }
    if (seed.exif)
      CheckExif(bytes);
    else
      CheckDecodes(bytes);
    if (HasFatalFailure()) FAIL() << "round " << round;
  }
}

// The seed names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, HostileInput, testing::ValuesIn(Seeds()),
                         [](const testing::TestParamInfo<Seed>& info) { return std::string(info.param.name); });

TEST(HostileInput, SeedsDecodeToTheirKnownPixels) {
  DecodedImage image;
  const Bytes bmp = FourBitBmp();
  ASSERT_EQ(DecodeImageMemory(bmp.data(), bmp.size(), image), kImageOk);
  ASSERT_EQ(image.width, 5);
  // Row 0 indices 0,1,2,3,4: palette entry i = (B 16i, G 255-16i, R i).
  EXPECT_EQ(image.pixels[3 * 3 + 0], 48);
  EXPECT_EQ(image.pixels[3 * 3 + 1], 255 - 48);

  const Bytes rle = RleTga();
  ASSERT_EQ(DecodeImageMemory(rle.data(), rle.size(), image), kImageOk);
  const Bytes firstRow = {10, 20, 30, 10, 20, 30, 10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 0};
  EXPECT_EQ(Bytes(image.pixels.begin(), image.pixels.begin() + 18), firstRow);
  // Byte 35 is the last of the second row, where RleTga stores the row number.
  EXPECT_EQ(image.pixels[35], 1);

  const Bytes mapped = MappedTga();
  ASSERT_EQ(DecodeImageMemory(mapped.data(), mapped.size(), image), kImageOk);
  // Bottom-up: the last stored row (indices 3, 2, 9) is the top row.
  const Bytes top = {255, 255, 255, 255, 0, 0, 0, 0, 0};
  // White, then blue in B, G, R order, then black for the index outside the map.
  EXPECT_EQ(Bytes(image.pixels.begin(), image.pixels.begin() + 9), top);
}

TEST(HostileInput, KeptFixturesFailCleanly) {
  size_t seen = 0;
  // Every fixture goes through both checks whatever its format, since either reader may be given
  // foreign bytes.
  for (const auto& entry : std::filesystem::directory_iterator(QIM_CODECS_FIXTURES)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    SCOPED_TRACE(entry.path().filename().string());
    CheckDecodes(bytes);
    CheckExif(bytes);
    ++seen;
  }
  // Keeps an empty folder from passing as a success.
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace qim::codecs
