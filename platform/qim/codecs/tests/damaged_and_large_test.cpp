// Photos that must not pass for good ones, pictures too large to hold, and layouts the readers
// used to refuse: damaged JPEG data, decompression bombs, reduced decodes that never hold the
// full size (interlaced PNG too), a caller's memory limit, tiled TIFF and run-length BMP.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace qim::codecs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path VillagePhoto() {
  return fs::path(QIM_TESTDATA) / "panorama" / "village" / "image08.jpg";
}

TEST(DamagedJpeg, LostEntropyDataIsAReadFailure) {
  Bytes photo = ReadFile(VillagePhoto());
  ASSERT_GT(photo.size(), 30000u);
  DecodedImage image;
  ASSERT_EQ(DecodeImageMemory(photo.data(), photo.size(), image), kImageOk);

  // Four bytes of 0xFF in the scan make a bad Huffman code and a lost segment: most of the
  // photo would come out grey.
  Bytes damaged = photo;
  std::fill(damaged.begin() + 20000, damaged.begin() + 20004, 0xFF);
  EXPECT_EQ(DecodeImageMemory(damaged.data(), damaged.size(), image), kErrUnreadableImage);
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(DecodeImageMemory(damaged.data(), damaged.size(), image, DecodeOptions{true, 64, 64}), kErrUnreadableImage);

  Bytes cut(photo.begin(), photo.begin() + static_cast<ptrdiff_t>(photo.size() / 2));
  EXPECT_EQ(DecodeImageMemory(cut.data(), cut.size(), image), kErrUnreadableImage);
}

TEST(DamagedJpeg, AFlippedBitThatLeavesEntropyDataUnreadIsRefused) {
  const Bytes photo = ReadFile(VillagePhoto());
  // Each flip desynchronises the Huffman stream: the rest of the photo decodes as shifted,
  // discoloured blocks and libjpeg only warns of bytes left over before the end marker.
  struct Flip {
    size_t offset;
    int bit;
  };
  for (const Flip flip : {Flip{9425, 2}, Flip{46205, 3}, Flip{148241, 3}}) {
    Bytes damaged = photo;
    damaged[flip.offset] ^= static_cast<uint8_t>(1 << flip.bit);
    DecodedImage image;
    EXPECT_EQ(DecodeImageMemory(damaged.data(), damaged.size(), image), kErrUnreadableImage) << flip.offset;
    EXPECT_EQ(DecodeImageMemory(damaged.data(), damaged.size(), image, DecodeOptions{true, 64, 64}),
              kErrUnreadableImage)
        << flip.offset;
  }
}

TEST(DamagedJpeg, StrayBytesBetweenHeaderMarkersLoseNothing) {
  Bytes photo = ReadFile(VillagePhoto());
  ASSERT_EQ(photo[2], 0xFF);
  const size_t firstSegmentEnd = 4 + (size_t{photo[4]} << 8 | photo[5]);
  photo.insert(photo.begin() + static_cast<ptrdiff_t>(firstSegmentEnd), {0x12, 0x34});  // junk after the first segment
  DecodedImage image;
  EXPECT_EQ(DecodeImageMemory(photo.data(), photo.size(), image), kImageOk);
}

void PutBe32(Bytes& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void AppendChunk(Bytes& png, const char* type, const Bytes& body) {
  PutBe32(png, static_cast<uint32_t>(body.size()));
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt))));
}

// An RGB PNG whose header claims width x height; its data holds only the first rows.
Bytes ClaimingPng(uint32_t width, uint32_t height, uint32_t rowsPresent) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  const Bytes raw(static_cast<size_t>(rowsPresent) * (1 + size_t{width} * 3), 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  packed.resize(packedSize);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  return png;
}

TEST(DecompressionBomb, RefusedFromTheHeaderInEveryMode) {
  const Bytes bomb = ClaimingPng(30000, 30000, 64);
  // Processor time, which a loaded machine does not stretch as it does the wall clock.
  const std::clock_t start = std::clock();
  for (const DecodeOptions& options : {DecodeOptions{}, DecodeOptions{true, 64, 64}}) {
    DecodedImage image;
    ImageFileInfo info;
    EXPECT_EQ(DecodeImageMemory(bomb.data(), bomb.size(), image, options, &info), kErrImageTooLarge);
    EXPECT_TRUE(image.pixels.empty());
    // The size stays known, so callers can say what was refused.
    EXPECT_EQ(info.width, 30000);
    EXPECT_EQ(info.height, 30000);
  }
  EXPECT_LT(std::clock() - start, CLOCKS_PER_SEC);
}

// Left half black, right half white, top to bottom; written in the given format.
Bytes HalvesPicture(ImageFormat format, int32_t width, int32_t height) {
  Bytes pixels(static_cast<size_t>(width) * height * 3, 0);
  for (int32_t y = 0; y < height; ++y)
    std::fill_n(pixels.begin() + (static_cast<ptrdiff_t>(y) * width + width / 2) * 3, (width - width / 2) * 3, 255);
  EncodeOptions options;
  options.format = format;
  Bytes out;
  EXPECT_EQ(EncodeImage({pixels.data(), width, height, ptrdiff_t{width} * 3, 24}, options, out), kImageOk);
  return out;
}

class ReducedDecode : public testing::TestWithParam<ImageFormat> {};

TEST_P(ReducedDecode, AveragesBandsIntoTheFittedSize) {
  const Bytes file = HalvesPicture(GetParam(), 1000, 600);
  DecodedImage image;
  ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), image, DecodeOptions{true, 100, 100}), kImageOk);
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 60);
  for (int32_t y : {0, 30, 59}) {
    const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * 300;
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[49 * 3], 0);
    EXPECT_EQ(row[50 * 3], 255);
    EXPECT_EQ(row[99 * 3 + 2], 255);
  }
}

// Gradients, hard edges and noise, so that a PNG writer's rows take every filter type.
Bytes TexturedPicture(ImageFormat format, int32_t width, int32_t height, int32_t bits) {
  const int32_t bytes = bits / 8;
  Bytes pixels(static_cast<size_t>(width) * height * bytes);
  uint32_t noise = 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * bytes; ++x) {
      noise = noise * 1103515245 + 12345;
      const bool noisy = (x / 40 + y / 30) % 3 == 0, edge = (x / 7 + y / 5) % 2 == 0;
      pixels[static_cast<size_t>(y) * width * bytes + x] = uint8_t(noisy  ? noise >> 16
                                                                   : edge ? 250 - y % 50
                                                                          : x * 3 + y);
    }
  EncodeOptions options;
  options.format = format;
  Bytes out;
  EXPECT_EQ(EncodeImage({pixels.data(), width, height, ptrdiff_t{width} * bytes, bits}, options, out), kImageOk);
  return out;
}

// What a fitted decode delivers: output row b averages source rows b*H/h up to (b+1)*H/h,
// source column x goes to output column x*w/W, and each mean is rounded.
Bytes AreaAveraged(const DecodedImage& full, int32_t width, int32_t height) {
  const int32_t bytes = full.bitsPerPixel / 8;
  Bytes out;
  for (int32_t band = 0; band < height; ++band) {
    const int32_t top = int32_t(int64_t{band} * full.height / height),
                  bottom = int32_t(int64_t{band + 1} * full.height / height);
    std::vector<uint64_t> sums(static_cast<size_t>(width) * bytes), counts(static_cast<size_t>(width));
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = 0; x < full.width; ++x) {
        const size_t column = size_t(int64_t{x} * width / full.width);
        ++counts[column];
        for (int32_t c = 0; c < bytes; ++c)
          sums[column * bytes + c] += full.pixels[(size_t(y) * full.width + x) * bytes + c];
      }
    for (size_t i = 0; i < sums.size(); ++i) {
      const uint64_t count = counts[i / bytes];
      out.push_back(uint8_t((sums[i] + count / 2) / count));
    }
  }
  return out;
}

TEST_P(ReducedDecode, EqualsTheFullDecodeAreaAveraged) {
  for (const int32_t bits : {24, 8}) {
    const Bytes file = TexturedPicture(GetParam(), 701, 587, bits);
    DecodedImage full;
    ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), full), kImageOk);
    // Boxes that leave bands of one or two rows, of several, and of all rows at once (more
    // than a 16-bit column sum holds).
    for (const int32_t box : {500, 37, 1}) {
      DecodedImage image;
      ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), image, DecodeOptions{true, box, box}), kImageOk) << box;
      ASSERT_EQ(image.width, box) << box;
      EXPECT_EQ(image.pixels, AreaAveraged(full, image.width, image.height)) << bits << " bits, box " << box;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReducedDecode,
                         testing::Values(ImageFormat::kPng, ImageFormat::kBmp, ImageFormat::kTiff));

// An interlaced RGB PNG of the halves picture, written through libpng's own interlacing.
Bytes InterlacedHalvesPng(int32_t width, int32_t height) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* b = static_cast<Bytes*>(png_get_io_ptr(p));
        b->insert(b->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row(static_cast<size_t>(width) * 3, 0);
  std::fill(row.begin() + width / 2 * 3, row.end(), 255);
  for (int pass = png_set_interlace_handling(png); pass > 0; --pass)
    for (int32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(ReducedDecode, InterlacedPngReadsOnlyThePassesTheBoxNeeds) {
  const Bytes file = InterlacedHalvesPng(1000, 600);
  // Boxes that need the first pass only, the first five, and every pass.
  for (const int32_t box : {100, 400, 900}) {
    DecodedImage image;
    ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), image, DecodeOptions{true, box, box}), kImageOk) << box;
    ASSERT_EQ(image.width, box) << box;
    ASSERT_EQ(image.height, box * 6 / 10) << box;
    for (int32_t y : {0, image.height / 2, image.height - 1}) {
      const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * size_t(box) * 3;
      EXPECT_EQ(row[(box / 2 - 1) * 3], 0) << box;
      EXPECT_EQ(row[box / 2 * 3], 255) << box;
    }
  }
}

// A black RGB PNG with data for every row: all of its rows are zero bytes, so one deflate
// block of zeros repeats into a stream of any length without compressing it all.
Bytes BlackPng(uint32_t width, uint32_t height, bool interlaced) {
  uint64_t rawSize = uint64_t{height} * (1 + width * 3ull);
  if (interlaced) {
    rawSize = 0;
    for (int pass = 0; pass < 7; ++pass)
      if (PNG_PASS_COLS(width, pass) > 0)
        rawSize += uint64_t{PNG_PASS_ROWS(height, pass)} * (1 + PNG_PASS_COLS(width, pass) * 3ull);
  }
  auto deflateZeros = [](size_t count, int flush) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes zeros(count, 0), packed(deflateBound(&z, static_cast<uLong>(count)) + 16);
    z.next_in = zeros.data(), z.avail_in = static_cast<uInt>(count);
    z.next_out = packed.data(), z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, flush);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);
    return packed;
  };
  const size_t block = size_t{1} << 20;
  const Bytes repeated = deflateZeros(block, Z_SYNC_FLUSH), last = deflateZeros(rawSize % block, Z_FINISH);
  Bytes stream = {0x78, 0xDA};
  for (uint64_t i = 0; i < rawSize / block; ++i) stream.insert(stream.end(), repeated.begin(), repeated.end());
  stream.insert(stream.end(), last.begin(), last.end());
  PutBe32(stream, static_cast<uint32_t>(rawSize % 65521) << 16 | 1);  // Adler-32 of zeros

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", stream);
  AppendChunk(png, "IEND", {});
  return png;
}

uint32_t Be32At(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Where each chunk of the given type starts (at its length field).
std::vector<size_t> ChunksOfType(const Bytes& png, const char* type) {
  std::vector<size_t> found;
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + size_t{Be32At(png, at)})
    if (std::equal(type, type + 4, png.begin() + static_cast<ptrdiff_t>(at) + 4)) found.push_back(at);
  return found;
}

TEST(DamagedPng, DamagedDataIsRefusedInEveryMode) {
  // Thumbnails leave zlib's Adler-32 unchecked and rely on each chunk's CRC-32; a full decode
  // checks both.
  const Bytes png = TexturedPicture(ImageFormat::kPng, 509, 301, 24);
  const std::vector<size_t> data = ChunksOfType(png, "IDAT");
  ASSERT_FALSE(data.empty());
  Bytes flipped = png;
  flipped[data.front() + 8 + 100] ^= 0x10;
  for (const DecodeOptions& options : {DecodeOptions{}, DecodeOptions{true, 64, 64}}) {
    DecodedImage image;
    EXPECT_EQ(DecodeImageMemory(flipped.data(), flipped.size(), image, options), kErrUnreadableImage)
        << options.fitWidth;
  }

  // A wrong Adler-32 under a CRC-32 that matches it: the writer's own deflate went wrong.
  const size_t last = data.back();
  Bytes wrongCheck(png.begin(), png.begin() + static_cast<ptrdiff_t>(last));
  Bytes body(png.begin() + static_cast<ptrdiff_t>(last) + 8,
             png.begin() + static_cast<ptrdiff_t>(last + 8 + Be32At(png, last)));
  body.back() ^= 1;
  AppendChunk(wrongCheck, "IDAT", body);
  AppendChunk(wrongCheck, "IEND", {});
  DecodedImage image;
  EXPECT_EQ(DecodeImageMemory(wrongCheck.data(), wrongCheck.size(), image), kErrUnreadableImage);
}

// A damaged file's reason is logged with its name, in one line, whether a thumbnail or the
// whole picture was asked for; nothing the library prints names no file.
TEST(DamagedPng, TheReasonNamesTheFile) {
  Bytes png = TexturedPicture(ImageFormat::kPng, 509, 301, 24);
  png[ChunksOfType(png, "IDAT").front() + 8 + 100] ^= 0x10;
  const fs::path path = fs::path(testing::TempDir()) / "damaged thumbnail.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  for (const DecodeOptions& options : {DecodeOptions{}, DecodeOptions{true, 64, 64}}) {
    SCOPED_TRACE(options.fitWidth);
    DecodedImage image;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeImageFile(path.string(), image, options), kErrUnreadableImage);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.starts_with(path.string() + ": cannot read the picture: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  fs::remove(path);
}

// The PNG with `count` text chunks before its picture data and `count` after it, every other
// one compressed from `inflated` zero bytes.
Bytes WithTextChunks(const Bytes& png, int count, size_t inflated) {
  const std::vector<size_t> data = ChunksOfType(png, "IDAT");
  const Bytes zeros(inflated, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
  packed.resize(packedSize);
  Bytes body = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  body.insert(body.end(), packed.begin(), packed.end());
  const Bytes plain = {'T', 'i', 't', 'l', 'e', 0, 'x'};
  Bytes out(png.begin(), png.begin() + static_cast<ptrdiff_t>(data.front()));
  for (int i = 0; i < count; ++i) AppendChunk(out, i % 2 ? "zTXt" : "iTXt", i % 2 ? body : plain);
  const size_t end = ChunksOfType(png, "IEND").front();
  out.insert(out.end(), png.begin() + static_cast<ptrdiff_t>(data.front()), png.begin() + static_cast<ptrdiff_t>(end));
  for (int i = 0; i < count; ++i) AppendChunk(out, i % 2 ? "tEXt" : "zTXt", i % 2 ? plain : body);
  AppendChunk(out, "IEND", {});
  return out;
}

TEST(TextChunks, AreSkippedUnreadSoAThousandCostNothing) {
  const Bytes png = TexturedPicture(ImageFormat::kPng, 509, 301, 24);
  // A thousand compressed text chunks, about 16 MB, each inflating to 16 MB.
  const Bytes texted = WithTextChunks(png, 1000, size_t{16} << 20);
  ASSERT_GT(texted.size(), size_t{15} << 20);
  DecodedImage plain, image;
  ASSERT_EQ(DecodeImageMemory(png.data(), png.size(), plain), kImageOk);
  const auto start = std::chrono::steady_clock::now();
  for (const DecodeOptions& options : {DecodeOptions{}, DecodeOptions{true, 64, 64}}) {
    ImageFileInfo info;
    EXPECT_EQ(DecodeImageMemory(texted.data(), texted.size(), image, options, &info), kImageOk);
    EXPECT_EQ(info.width, 509);
  }
  EXPECT_EQ(DecodeImageMemory(texted.data(), texted.size(), image), kImageOk);
  EXPECT_EQ(image.pixels, plain.pixels);
  // Inflating them took most of a minute; reading past them takes milliseconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // The picture's own chunks are still checked behind the text.
  Bytes flipped = texted;
  flipped[ChunksOfType(texted, "IDAT").front() + 8 + 100] ^= 0x10;
  EXPECT_EQ(DecodeImageMemory(flipped.data(), flipped.size(), image), kErrUnreadableImage);
}

// Peak resident bytes that fn adds, measured in a child process of its own; fn fails by
// leaving the child with a non-zero status.
size_t AddedPeakBytes(const std::function<void()>& fn) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  const pid_t child = fork();
  if (child == 0) {
    fn();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's wait status " << status;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const size_t peak = static_cast<size_t>(usage.ru_maxrss) * 1024, before = resident * size_t(sysconf(_SC_PAGESIZE));
  return peak > before ? peak - before : 0;
}

TEST(HugePng, ThumbnailOfAGiantPngIsQuickAndSmall) {
  // Just under the pixel cap. An interlaced file needs only its first pass; a plain one must
  // unpack and sum all 805 MB of its rows: zlib alone takes about 1.7 s, the sanitized build's
  // checked sums 9.5 to 12 s on a quiet machine. The limits leave room for a busy one.
  struct Case {
    bool interlaced;
    std::chrono::seconds limit;
  };
  for (const Case c : {Case{true, std::chrono::seconds(2)}, Case{false, std::chrono::seconds(30)}}) {
    SCOPED_TRACE(c.interlaced ? "interlaced" : "plain");
    const Bytes png = BlackPng(16383, 16383, c.interlaced);
    ASSERT_LT(png.size(), 1u << 20);
    const size_t added = AddedPeakBytes([&] {
      const std::clock_t start = std::clock();  // processor time, as above
      DecodedImage image;
      if (DecodeImageMemory(png.data(), png.size(), image, DecodeOptions{true, 256, 256}) != kImageOk) _exit(1);
      if (image.width != 256 || image.height != 256 || image.pixels[0] != 0) _exit(2);
      if (std::clock() - start > c.limit.count() * CLOCKS_PER_SEC) _exit(3);
    });
    EXPECT_LT(added, size_t{150} << 20) << c.interlaced;
  }
}

TEST(HugePng, FullDecodeAboveTheCallersMemoryIsRefusedBeforeAllocating) {
  const Bytes png = InterlacedHalvesPng(1000, 600);  // 1.8 MB of pixels
  DecodedImage image;
  ImageFileInfo info;
  EXPECT_EQ(DecodeImageMemory(png.data(), png.size(), image, DecodeOptions{true, 0, 0, 1000000}, &info),
            kErrImageTooLarge);
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(info.width, 1000);
  EXPECT_EQ(DecodeImageMemory(png.data(), png.size(), image, DecodeOptions{true, 0, 0, 2000000}), kImageOk);
  // A thumbnail holds only its box.
  EXPECT_EQ(DecodeImageMemory(png.data(), png.size(), image, DecodeOptions{true, 100, 100, 1000000}), kImageOk);
}

TEST(TiledTiff, ReadsEveryTile) {
  const fs::path path = fs::temp_directory_path() / ("qim-tiled-" + std::to_string(getpid()) + ".tif");
  const uint32_t width = 40, height = 24, tile = 16;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
  // Red = x * 5, green = y * 9, blue = 7.
  for (uint32_t ty = 0; ty < height; ty += tile)
    for (uint32_t tx = 0; tx < width; tx += tile) {
      Bytes buffer(size_t{tile} * tile * 3, 0);
      for (uint32_t y = 0; y < tile; ++y)
        for (uint32_t x = 0; x < tile; ++x) {
          uint8_t* p = &buffer[(size_t{y} * tile + x) * 3];
          p[0] = uint8_t((tx + x) * 5), p[1] = uint8_t((ty + y) * 9), p[2] = 7;
        }
      ASSERT_GE(TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0), 0);
    }
  TIFFClose(tif);

  DecodedImage image;
  ASSERT_EQ(DecodeImageFile(path.string(), image), kImageOk);
  fs::remove(path);
  ASSERT_EQ(image.width, int32_t(width));
  ASSERT_EQ(image.height, int32_t(height));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &image.pixels[(size_t{y} * width + x) * 3];
      ASSERT_EQ(p[2], uint8_t(x * 5)) << x << "," << y;
      ASSERT_EQ(p[1], uint8_t(y * 9)) << x << "," << y;
      ASSERT_EQ(p[0], 7);
    }
}

// 5 x 3, bottom-up, 8-bit RLE over a four-entry palette: a run, a literal, end of line,
// a delta that skips pixels (they stay entry 0) and end of picture.
Bytes RunLengthBmp() {
  const Bytes palette = {0, 0, 0, 0, /* blue */ 255, 0, 0, 0, /* green */ 0, 255, 0, 0, /* red */ 0, 0, 255, 0};
  const Bytes data = {2, 1, 0, 3, 2, 3, 1, 0,  // bottom row: 2 x blue, then literal green, red, blue (padded)
                      0, 0,                    // end of line
                      0, 2, 1, 1,              // delta: 1 right, 1 up (skips the middle row's left pixel and the rest)
                      2, 3,                    // top row from x = 1: two red
                      0, 1};                   // end of picture
  Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  b.insert(b.end(), {uint8_t(offset), 0, 0, 0});
  Bytes h(40, 0);
  h[0] = 40, h[4] = 5, h[8] = 3, h[12] = 1, h[14] = 8, h[16] = 1, h[32] = 4;
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(RunLengthBmp, ExpandsRunsLiteralsAndSkips) {
  const Bytes file = RunLengthBmp();
  DecodedImage image;
  ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), image), kImageOk);
  ASSERT_EQ(image.width, 5);
  ASSERT_EQ(image.height, 3);
  // Top to bottom, one letter a pixel: k black, b blue, g green, r red.
  const char* expected[] = {"krrkk", "kkkkk", "bbgrb"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &image.pixels[(size_t(y) * 5 + x) * 3];
      const char found = p[0] == 255 ? 'b' : p[1] == 255 ? 'g' : p[2] == 255 ? 'r' : 'k';
      EXPECT_EQ(found, expected[y][x]) << x << "," << y;
    }
}

TEST(RunLengthBmp, DataEndingEarlyIsRefused) {
  Bytes file = RunLengthBmp();
  file.erase(file.end() - 6, file.end());
  DecodedImage image;
  EXPECT_EQ(DecodeImageMemory(file.data(), file.size(), image), kErrUnreadableImage);
}

}  // namespace
}  // namespace qim::codecs
