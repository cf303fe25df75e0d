// 8-bit RGB or grey TIFF, LZW with horizontal prediction, written into memory.
#include <algorithm>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "format_encoders.h"

namespace qim::codecs::detail {
namespace {

// Turns B,G,R or grey rows into a TIFF that libtiff writes straight into the caller's vector.
// EncodeTiff empties the vector, wraps it in this stream and opens libtiff on the callbacks, which
// share the stream's position through the handle. WriteTiff then sets the tags before the first
// row, and the directory is written before closing. The stream only refers to the vector, so both
// must outlive the TIFF handle.
struct GrowingStream {
  std::vector<uint8_t>& bytes;
  size_t position = 0;
};

// A read is cut at the end of the data: with 10 bytes held and the position at 8, asking for 4
// copies 2.
tmsize_t EncoderStreamRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* s = static_cast<GrowingStream*>(h);
  if (n <= 0 || s->position >= s->bytes.size()) return 0;
  const size_t count = std::min(static_cast<size_t>(n), s->bytes.size() - s->position);
  std::memcpy(buffer, s->bytes.data() + s->position, count);
  s->position += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t EncoderStreamWrite(thandle_t h, void* buffer, tmsize_t n) {
  auto* s = static_cast<GrowingStream*>(h);
  if (n <= 0) return 0;
  // Writing may overlap bytes already there, as when libtiff goes back to fill in an offset, so
  // the vector grows only if the end lies past it.
  const size_t end = s->position + static_cast<size_t>(n);
  try {
    if (end > s->bytes.size()) s->bytes.resize(end);
  } catch (const std::bad_alloc&) {
    // The exception must not travel through libtiff's C code, so it becomes a failed write.
    return -1;
  }
  std::memcpy(s->bytes.data() + s->position, buffer, static_cast<size_t>(n));
  s->position = end;
  return n;
}
toff_t EncoderStreamSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<GrowingStream*>(h);
  // A negative offset arrives as a huge unsigned number, and the 64-bit sum wraps to the right
  // place: 100 plus -4 gives 96. Seeking past the end grows nothing until a write, whose resize
  // fills the gap with zeros.
  const uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->bytes.size() : 0;
  s->position = static_cast<size_t>(base + offset);
  return s->position;
}
int EncoderStreamClose(thandle_t) {
  return 0;
}
toff_t EncoderStreamSize(thandle_t h) {
  return static_cast<GrowingStream*>(h)->bytes.size();
}
// A non-zero result tells libtiff the message is dealt with, so its global handlers stay silent.
int QuietEncoder(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct EncoderOptionsFreer {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

void CopyDescriptiveTags(TIFF* tif, const ExifData& exif) {
  static constexpr struct {
    uint16_t exifTag;
    ttag_t tiffTag;
  } kTexts[] = {{0x010E, TIFFTAG_IMAGEDESCRIPTION},
                {exif_tag::kMake, TIFFTAG_MAKE},
                {exif_tag::kModel, TIFFTAG_MODEL},
                {exif_tag::kSoftware, TIFFTAG_SOFTWARE},
                {exif_tag::kDateTime, TIFFTAG_DATETIME},
                {0x013B, TIFFTAG_ARTIST},
                {0x8298, TIFFTAG_COPYRIGHT}};
  for (const auto& t : kTexts)
    if (const auto text = exif.GetAscii(ExifIfd::kPrimary, t.exifTag)) TIFFSetField(tif, t.tiffTag, text->c_str());
}

int WriteTiff(TIFF* tif, const ImageView& image, const EncodeOptions& options) {
  const bool grey = image.bitsPerPixel == 8;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The predictor tag belongs to the LZW codec and is known only once the compression is set.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // The default strip height follows from the row size, so width, depth and samples must be set by
  // now.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (options.xDpi > 0 && options.yDpi > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(options.xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(options.yDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  if (options.exif) CopyDescriptiveTags(tif, *options.exif);
  const size_t rowBytes = size_t(image.width) * (grey ? 1 : 3);
  // libtiff's predictor may difference the row in place, so grey rows are copied too and the
  // caller's pixels stay unchanged.
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = 0; y < image.height; ++y) {
    if (!ReportRow(options, y, image.height)) return kErrCancelled;
    const uint8_t* s = image.pixels + y * image.stride;
    if (grey) {
      std::memcpy(row.data(), s, rowBytes);
    } else {
      for (size_t i = 0; i < rowBytes; i += 3) row[i] = s[i + 2], row[i + 1] = s[i + 1], row[i + 2] = s[i];
    }
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return kErrIo;
  }
  return kImageOk;
}

}  // namespace

int EncodeTiff(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  GrowingStream stream{out};
  std::unique_ptr<TIFFOpenOptions, EncoderOptionsFreer> tiffOptions(TIFFOpenOptionsAlloc());
  if (!tiffOptions) return kErrOutOfMemory;
  TIFFOpenOptionsSetErrorHandlerExtR(tiffOptions.get(), QuietEncoder, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(tiffOptions.get(), QuietEncoder, nullptr);
  // Files past 4 GB need BigTIFF.
  const bool big = uint64_t(image.width) * uint64_t(image.height) * (image.bitsPerPixel / 8) > (uint64_t{3} << 30);
  // The uncompressed size decides, as the LZW size is not known yet: 40000 x 30000 at 24 bits is
  // 3.6 billion bytes, above the 3 GiB limit, and opens with "w8".
  TIFF* tif =
      TIFFClientOpenExt("memory", big ? "w8" : "w", &stream, EncoderStreamRead, EncoderStreamWrite, EncoderStreamSeek,
                        EncoderStreamClose, EncoderStreamSize, nullptr, nullptr, tiffOptions.get());
  if (!tif) return kErrIo;
  int result = WriteTiff(tif, image, options);
  // TIFFClose returns no result, so the directory is written here, where a failure can be
  // reported. After an error or a cancel, `out` may hold part of a file.
  if (result == kImageOk && !TIFFWriteDirectory(tif)) result = kErrIo;
  TIFFClose(tif);
  return result;
}

}  // namespace qim::codecs::detail
