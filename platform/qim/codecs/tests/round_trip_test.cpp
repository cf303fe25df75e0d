/*
 * Saves small photos through the codecs and reads them back, comparing pixels, sizes, resolution,
 * Exif data and error codes. Most tests decode a picture with SmallPhoto, wrap it with ViewOf, and
 * hand that view to EncodeImage for bytes in memory or to EncodeImageFile for a file inside a
 * TempFolder. A view only borrows the pixels, so the decoded image has to outlive the encode call.
 * Tests that write files also count the folder's entries, because a stray temporary would show up
 * there. The last two tests check how file names map to formats and walk the codec table row by
 * row.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec_table.h"
#include "format_decoders.h"
#include "panorama_photos.h"
#include "platform/mac/write_errors.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace qim::codecs {
namespace {

namespace fs = std::filesystem;

// Gives a test its own directory and removes it with its contents on scope exit, which also covers
// a test that an ASSERT ends early.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a temporary path.
    std::string pattern = (fs::temp_directory_path() / "qim-codecs-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Counts direct children only, files and folders alike, without descending into subfolders.
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
  }

 private:
  std::string path_;
};

// The decode is checked with EXPECT because ASSERT macros return without a value and so can't be
// used in a function that returns an image.
DecodedImage SmallPhoto(bool grey = false) {
  DecodedImage image;
  EXPECT_EQ(DecodeImageFile(kPanorama + "village/image08.jpg", image, {true, 321, 241}), kImageOk);
  if (grey) {
    // The grey copy has one byte a pixel with no row padding. Its value weighs the three channels
    // 1:2:1, so 10, 20, 30 gives (10 + 40 + 30) / 4 = 20. The sum peaks at 1020, which still
    // divides down to 255 and fits the byte.
    DecodedImage g{image.width, image.height, 8, PixelBytes(size_t(image.width) * image.height)};
    for (size_t i = 0; i < g.pixels.size(); ++i)
      g.pixels[i] =
          static_cast<uint8_t>((image.pixels[i * 3] + 2 * image.pixels[i * 3 + 1] + image.pixels[i * 3 + 2]) / 4);
    return g;
  }
  return image;
}

// Borrows the image's pixels as tightly packed rows: a 24-bit row of 321 pixels has a stride of
// 963 bytes, an 8-bit one 321.
ImageView ViewOf(const DecodedImage& image) {
  return {image.pixels.data(), image.width, image.height, ptrdiff_t{image.width} * image.bitsPerPixel / 8,
          image.bitsPerPixel};
}

// Reads in binary so no byte is translated. A file that can't be opened yields an empty string,
// not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the lossless table. The name serves both as the file name in the temporary folder and
// as the label in test output.
struct LosslessCase {
  ImageFormat format;
  const char* name;
  bool grey;
  // False for the TGA rows, which skips the resolution check but not the pixel check.
  bool keepsDpi;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const LosslessCase& c, std::ostream* os) {
  *os << c.name;
}

class LosslessRoundTrip : public testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessRoundTrip, ReadsBackEqualPixelsAndResolution) {
  const LosslessCase& c = GetParam();
  const DecodedImage original = SmallPhoto(c.grey);
  TempFolder folder;
  const std::string path = folder.File(c.name);
  EncodeOptions options;
  options.format = c.format;
  // The two resolutions differ so that swapped axes would fail the test.
  options.xDpi = 300;
  options.yDpi = 150;
  ASSERT_EQ(EncodeImageFile(path, ViewOf(original), options), kImageOk);

  DecodedImage back;
  ImageFileInfo info;
  ASSERT_EQ(DecodeImageFile(path, back, {}, &info), kImageOk);
  EXPECT_EQ(info.format, c.format);
  EXPECT_EQ(back.width, original.width);
  EXPECT_EQ(back.height, original.height);
  EXPECT_EQ(back.bitsPerPixel, original.bitsPerPixel);
  // EXPECT_TRUE on the comparison keeps a failure from printing the pixel buffers.
  EXPECT_TRUE(back.pixels == original.pixels);
  if (c.keepsDpi) {
    // The tolerance is for formats that store whole pixels per metre, as PNG and BMP do: 300 dpi
    // is 11811.02 per metre, kept as 11811, which reads back as about 299.9994.
    EXPECT_NEAR(info.xDpi, 300, 0.1);
    EXPECT_NEAR(info.yDpi, 150, 0.1);
  }
  EXPECT_EQ(folder.EntryCount(), 1u) << "temporary file left behind";
}

// Each format runs once in colour and once in grey. JPEG has no row because its pixels don't come
// back equal.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessRoundTrip,
                         testing::Values(LosslessCase{ImageFormat::kTiff, "a.tif", false, true},
                                         LosslessCase{ImageFormat::kTiff, "g.tif", true, true},
                                         LosslessCase{ImageFormat::kPng, "a.png", false, true},
                                         LosslessCase{ImageFormat::kPng, "g.png", true, true},
                                         LosslessCase{ImageFormat::kBmp, "a.bmp", false, true},
                                         LosslessCase{ImageFormat::kBmp, "g.bmp", true, true},
                                         LosslessCase{ImageFormat::kTga, "a.tga", false, false},
                                         LosslessCase{ImageFormat::kTga, "g.tga", true, false}));

// A picture whose rows lie bottom-up in memory (a DIB), viewed from its top row with a negative
// stride, is written as the same file as its upright copy, in every writable format.
TEST(BottomUpRows, WriteTheSameFileAsUprightRows) {
  for (const bool grey : {false, true}) {
    const DecodedImage upright = SmallPhoto(grey);
    const size_t rowBytes = size_t(upright.width) * upright.bitsPerPixel / 8;
    const size_t stride = rowBytes + 5;  // padded, as DIB rows are
    // The 0xEE filler marks the padding: if an encoder copied padding bytes as pixels, the two
    // outputs would differ.
    std::vector<uint8_t> bottomUp(stride * upright.height, 0xEE);
    for (int32_t y = 0; y < upright.height; ++y)
      std::copy_n(upright.pixels.data() + y * rowBytes, rowBytes, bottomUp.data() + (upright.height - 1 - y) * stride);
    // The view starts at the last row in memory, which holds the picture's top row, and steps
    // backwards. With 3 rows and a stride of 20 the rows are read at offsets 40, 20 and 0.
    const ImageView turned{bottomUp.data() + (upright.height - 1) * stride, upright.width, upright.height,
                           -ptrdiff_t(stride), upright.bitsPerPixel};
    for (const ImageFormat format :
         {ImageFormat::kJpeg, ImageFormat::kTiff, ImageFormat::kPng, ImageFormat::kBmp, ImageFormat::kTga}) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << (grey ? " grey" : " colour"));
      EncodeOptions options;
      options.format = format;
      std::vector<uint8_t> expected, written;
      ASSERT_EQ(EncodeImage(ViewOf(upright), options, expected), kImageOk);
      ASSERT_EQ(EncodeImage(turned, options, written), kImageOk);
      EXPECT_TRUE(written == expected);
    }
  }
}

// Each size must be strictly larger than the one before, so the list of qualities has to stay in
// ascending order.
TEST(JpegSave, FileGrowsWithQuality) {
  const DecodedImage photo = SmallPhoto();
  // Starting from zero makes the first comparison ask only for non-empty output.
  size_t previous = 0;
  for (int quality : {70, 75, 80, 90, 100}) {
    EncodeOptions options;
    options.jpegQuality = quality;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeImage(ViewOf(photo), options, bytes), kImageOk);
    EXPECT_GT(bytes.size(), previous) << "quality " << quality;
    previous = bytes.size();
    DecodedImage back;
    ASSERT_EQ(DecodeImageMemory(bytes.data(), bytes.size(), back), kImageOk);
    EXPECT_EQ(back.width, photo.width);
  }
}

TEST(JpegSave, WritesExifThumbnailResolutionAndTexts) {
  const DecodedImage photo = SmallPhoto();
  DecodedImage thumb;
  // The thumbnail is decoded from the same photo under smaller limits than SmallPhoto uses, then
  // encoded separately, so its exact bytes are known for the comparison below.
  ASSERT_EQ(DecodeImageFile(kPanorama + "village/image08.jpg", thumb, {true, 120, 120}), kImageOk);
  EncodeOptions thumbOptions;
  thumbOptions.jpegQuality = 80;
  ExifData exif;
  ASSERT_EQ(EncodeImage(ViewOf(thumb), thumbOptions, exif.thumbnailJpeg), kImageOk);
  exif.SetAscii(ExifIfd::kPrimary, exif_tag::kSoftware, "Zovanta Quillora 5");
  exif.SetAscii(ExifIfd::kPrimary, exif_tag::kDateTime, "2026:12:14 05:30:00");
  // 28/10 stands for f/2.8. Numerator and denominator are compared separately later, so a writer
  // that reduced the fraction to 14/5 would fail.
  exif.SetRational(ExifIfd::kExif, exif_tag::kFNumber, 28, 10);

  TempFolder folder;
  EncodeOptions options;
  // Only a pointer is stored, so the Exif data must live until the encode call returns.
  options.exif = &exif;
  options.xDpi = options.yDpi = 240;
  ASSERT_EQ(EncodeImageFile(folder.File("p.jpg"), ViewOf(photo), options), kImageOk);

  ImageFileInfo info;
  ASSERT_EQ(ReadImageFileInfo(folder.File("p.jpg"), info), kImageOk);
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kPrimary, exif_tag::kSoftware), "Zovanta Quillora 5");
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kPrimary, exif_tag::kDateTime), "2026:12:14 05:30:00");
  const auto fNumber = info.exif.GetRational(ExifIfd::kExif, exif_tag::kFNumber);
  // Stops here when the tag is absent, since the next lines dereference the value.
  ASSERT_TRUE(fNumber);
  EXPECT_EQ(fNumber->numerator, 28);
  EXPECT_EQ(fNumber->denominator, 10);
  EXPECT_NEAR(info.xDpi, 240, 0.01);
  // The embedded thumbnail must come back byte for byte, not encoded again.
  ASSERT_EQ(info.exif.thumbnailJpeg, exif.thumbnailJpeg);
  DecodedImage thumbBack;
  ASSERT_EQ(DecodeImageMemory(info.exif.thumbnailJpeg.data(), info.exif.thumbnailJpeg.size(), thumbBack), kImageOk);
  EXPECT_EQ(thumbBack.width, thumb.width);
  EXPECT_EQ(thumbBack.height, thumb.height);
}

// A JPEG segment states its length in 16 bits, so it can't pass 65535 bytes and a 70000-byte
// thumbnail can't fit. The save must still succeed, keep the software text and leave a picture
// that decodes.
TEST(JpegSave, OversizedExifDropsTheThumbnailNotTheTexts) {
  const DecodedImage photo = SmallPhoto();
  ExifData exif;
  exif.SetAscii(ExifIfd::kPrimary, exif_tag::kSoftware, "Zovanta Quillora 5");
  exif.thumbnailJpeg.assign(70000, 0x55);  // more than one segment can carry
  EncodeOptions options;
  options.exif = &exif;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(EncodeImage(ViewOf(photo), options, bytes), kImageOk);
  ImageFileInfo info;
  ASSERT_EQ(ReadImageMemoryInfo(bytes.data(), bytes.size(), info), kImageOk);
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kPrimary, exif_tag::kSoftware), "Zovanta Quillora 5");
  EXPECT_TRUE(info.exif.thumbnailJpeg.empty());
  DecodedImage back;
  EXPECT_EQ(DecodeImageMemory(bytes.data(), bytes.size(), back), kImageOk);
}

// With default options no resolution is given, and the reader must report 0 instead of filling in
// a usual value such as 72.
TEST(JpegSave, JpegWithoutResolutionReportsNone) {
  const DecodedImage photo = SmallPhoto();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(EncodeImage(ViewOf(photo), {}, bytes), kImageOk);
  ImageFileInfo info;
  ASSERT_EQ(ReadImageMemoryInfo(bytes.data(), bytes.size(), info), kImageOk);
  EXPECT_EQ(info.xDpi, 0);
}

// Runs failing saves against a file that already exists. After the refused and cancelled ones its
// contents must be unchanged, and the folder must still hold that single entry.
TEST(SaveFailures, LeaveNoPartialFileAndKeepTheOldOne) {
  const DecodedImage photo = SmallPhoto();
  TempFolder folder;
  const std::string path = folder.File("keep.jpg");
  { std::ofstream(path) << "old contents"; }

  // GIF is a known format that can't be written, so it gets its own error code.
  EncodeOptions gif;
  gif.format = ImageFormat::kGif;
  EXPECT_EQ(EncodeImageFile(path, ViewOf(photo), gif), kErrFormatNotWritable);

  EncodeOptions cancelled;
  // Returning false asks the encoder to stop. The callback agrees below 50 percent, so a save may
  // be well under way when it is cancelled.
  cancelled.progress = [](int percent) { return percent < 50; };
  for (ImageFormat format : {ImageFormat::kJpeg, ImageFormat::kTiff, ImageFormat::kBmp, ImageFormat::kTga}) {
    cancelled.format = format;
    EXPECT_EQ(EncodeImageFile(path, ViewOf(photo), cancelled), kErrCancelled);
  }
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(folder.EntryCount(), 1u);

  // The names include a subfolder that was never created, so the error must name the missing
  // folder and not a general write failure.
  for (const char* name : {"missing/x.jpg", "missing/x.bmp"}) {
    EncodeOptions options;
    options.format = FormatFromFileName(name);
    EXPECT_EQ(EncodeImageFile(folder.File(name), ViewOf(photo), options), platform::mac::kWriteFolderMissing) << name;
  }
  // Zero width with valid pixels and a nonzero height: the bad size must be caught although the
  // pointer is good.
  const ImageView empty{photo.pixels.data(), 0, 10, 0, 24};
  EXPECT_EQ(EncodeImageFile(path, empty, {}), kErrBadParameter);
  EXPECT_EQ(folder.EntryCount(), 1u);
}

// A BMP file is written as it is made, a megabyte at a time: the file holds exactly the bytes the
// encoder makes in memory, and a disk that runs out of room is told as such.
int WriteBmpOnFullDisk(const std::string& path, const ImageView& view) {
  // By default this signal kills a process that writes past its file size limit. Ignored, the
  // write call fails instead and the encoder can report it.
  std::signal(SIGXFSZ, SIG_IGN);
  EncodeOptions options;
  options.format = ImageFormat::kBmp;
  // The soft limit of 1 MiB lies below the 2.1 MB the picture needs, so writing fails part-way.
  // The limit stays on the process, which is why this function belongs in a child process.
  const rlimit limit{1 << 20, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // The result becomes the child's exit code: 0 only when the full disk was reported as such.
  return EncodeImageFile(path, view, options) == platform::mac::kWriteDiskFull ? 0 : 1;
}

TEST(BmpFile, HoldsTheEncodedBytesAndAFullDiskIsTold) {
  // A row has 3003 bytes of pixels and is padded to 3004, as BMP rows end on a multiple of four;
  // 700 rows make 2,102,800 bytes.
  constexpr int32_t kWidth = 1001, kHeight = 700;  // 2.1 MB, rows padded
  std::vector<uint8_t> pixels(size_t(kWidth) * 3 * kHeight);
  // i * 7 alone would repeat every 256 bytes. The slowly growing second term shifts the pattern,
  // so a lost, repeated or swapped block shows up in the comparison.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 4093);
  const ImageView view{pixels.data(), kWidth, kHeight, kWidth * 3, 24};
  EncodeOptions options;
  options.format = ImageFormat::kBmp;
  std::vector<uint8_t> expected;
  ASSERT_EQ(EncodeImage(view, options, expected), kImageOk);
  TempFolder folder;
  const std::string path = folder.File("big.bmp");
  ASSERT_EQ(EncodeImageFile(path, view, options), kImageOk);
  const std::string written = ReadFile(path);
  EXPECT_TRUE(written == std::string(expected.begin(), expected.end()));
  // EXPECT_EXIT runs the statement in a child process, so the ignored signal and the lowered limit
  // end with it and don't reach later tests.
  EXPECT_EXIT(std::_Exit(WriteBmpOnFullDisk(folder.File("full.bmp"), view)), testing::ExitedWithCode(0), "");
  // Only big.bmp may remain: the failed save must leave neither full.bmp nor its temporary.
  EXPECT_EQ(folder.EntryCount(), 1u) << "temporary file left behind";
}

// The format comes from the end of the file's own name, never from a folder's name or an
// extension further in.
TEST(FormatFromFileName, TheFileNamesLastExtensionOnly) {
  struct Case {
    const char* name;
    ImageFormat format;
  };
  // Letter case is ignored, and an extension has to match whole, so "jpgx" and a bare trailing dot
  // give no format. A path ending in a slash has no file name. The name ".tif" does count as an
  // extension, unlike in std::filesystem, which treats it as a stem.
  for (const Case& c : {
           Case{"a.jpeg", ImageFormat::kJpeg},
           Case{"B.TIFF", ImageFormat::kTiff},
           Case{"c.raw", ImageFormat::kUnknown},
           Case{"x.Tga", ImageFormat::kTga},
           Case{"x.dib", ImageFormat::kBmp},
           Case{"pano.png", ImageFormat::kPng},
           Case{"", ImageFormat::kUnknown},
           Case{"holiday.jpg.bmp", ImageFormat::kBmp},
           Case{"a.png.jpeg", ImageFormat::kJpeg},
           Case{"pano.jpg.gif", ImageFormat::kGif},
           Case{"pano.jpgx", ImageFormat::kUnknown},
           Case{"pano.jpg.", ImageFormat::kUnknown},
           Case{"pano.jpg.old", ImageFormat::kUnknown},
           Case{"x.jpg.d/pano.png", ImageFormat::kPng},
           Case{"/out/x.jpg/pano", ImageFormat::kUnknown},
           Case{"/out/x.jpg/", ImageFormat::kUnknown},
           Case{"out.d/.tif", ImageFormat::kTiff},
       })
    EXPECT_EQ(FormatFromFileName(c.name), c.format) << c.name;
  // The whole text is compared, so a new writable format or another order changes this line too.
  EXPECT_EQ(WritableExtensions(), ".jpg, .bmp, .tif, .png or .tga");
}

// Every row of the format table: its extensions name it, what it writes is recognised as it
// and read back at its size; a row without a writer is refused.
TEST(CodecTable, EachFormatIsNamedSniffedAndReadAsWritten) {
  const DecodedImage photo = SmallPhoto();
  for (const detail::Codec& codec : detail::Codecs()) {
    for (const char* extension : codec.extensions) {
      // Unused extension slots in a row are null.
      if (!extension) continue;
      // Table extensions include their dot, so prefixing "x" gives a complete file name.
      EXPECT_EQ(FormatFromFileName(std::string("x") + extension), codec.format) << extension;
    }
    EXPECT_EQ(IsWritableFormat(codec.format), codec.encode != nullptr) << codec.extensions[0];
    // Formats that can only be read end here, after the check that they are reported as not
    // writable.
    if (!codec.encode) continue;
    EncodeOptions options;
    options.format = codec.format;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeImage(ViewOf(photo), options, bytes), kImageOk) << codec.extensions[0];
    // The format has to be recognised from the bytes alone, as no file name is passed.
    EXPECT_EQ(detail::SniffFormat(bytes.data(), bytes.size()), codec.format) << codec.extensions[0];
    DecodedImage back;
    ASSERT_EQ(DecodeImageMemory(bytes.data(), bytes.size(), back), kImageOk) << codec.extensions[0];
    // Only the size is compared, since the table includes JPEG, which changes pixels.
    EXPECT_EQ(back.width, photo.width);
    EXPECT_EQ(back.height, photo.height);
  }
}

}  // namespace
}  // namespace qim::codecs
