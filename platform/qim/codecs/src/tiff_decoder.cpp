/*
 * Decodes a TIFF held in memory through libtiff, which reads it by way of callbacks on a
 * MemoryStream. DecodeTiff first fills in the size, metadata and colour profile, then picks one of
 * two paths for the pixels. Common 8-bit layouts are read by scanline or tile, converted to grey
 * or B,G,R and passed to a RowSink, which can shrink them on the way. Other layouts go through
 * libtiff's RGBA reader at full size. Both paths keep the rows in stored order, without applying
 * the orientation tag.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "format_decoders.h"
#include "row_sink.h"

namespace qim::codecs::detail {
namespace {

// The input bytes are borrowed, so they must outlive the TIFF handle. StreamRead and StreamSeek
// keep position from going beyond size.
struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};

tmsize_t StreamRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* s = static_cast<MemoryStream*>(h);
  // Reads at the end give 0 and reads across it give what is left, which libtiff takes as a short
  // read.
  if (n <= 0 || s->position >= s->size) return 0;
  const size_t count = std::min(static_cast<size_t>(n), s->size - s->position);
  std::memcpy(buffer, s->data + s->position, count);
  s->position += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t StreamWrite(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(h);
  uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0;
  // Unsigned wrap-around makes negative offsets work: from position 100, an offset of -20 arrives
  // as 2^64 - 20 and gives 80. A seek to before the start wraps to a huge value and is refused
  // below, while the end itself is allowed.
  const uint64_t target = base + offset;
  if (target > s->size) return static_cast<toff_t>(-1);
  s->position = static_cast<size_t>(target);
  return target;
}
// Nothing to release, as the caller owns the data.
int StreamClose(thandle_t) {
  return 0;
}
toff_t StreamSize(thandle_t h) {
  return static_cast<MemoryStream*>(h)->size;
}
// Returning 1 tells libtiff the message has been dealt with, so its global handlers don't print
// it.
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFreer {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// 8-bit grey or RGB(A), interleaved: read by rows (strips) or tiles in stored order.
bool CanReadDirect(uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t planar) {
  if (bits != 8 || planar != PLANARCONFIG_CONTIG) return false;
  if (samples == 1) return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  return (samples == 3 || samples == 4) && photometric == PHOTOMETRIC_RGB;
}

// One stored row of `width` pixels to grey or B,G,R.
void ConvertRow(const uint8_t* s, int32_t width, uint16_t samples, uint16_t photometric, uint8_t* d) {
  if (samples == 1) {
    // In this layout 0 is white, so the samples are inverted to make 0 black.
    if (photometric == PHOTOMETRIC_MINISWHITE)
      for (int32_t x = 0; x < width; ++x) d[x] = static_cast<uint8_t>(255 - s[x]);
    else
      std::memcpy(d, s, static_cast<size_t>(width));
    return;
  }
  // Swaps R,G,B to B,G,R; stepping by samples passes over a fourth sample.
  for (int32_t x = 0; x < width; ++x, s += samples, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
}

int ReadStrips(TIFF* tif, uint16_t samples, uint16_t photometric, int32_t width, int32_t height, RowSink& sink) {
  const tmsize_t scanline = TIFFScanlineSize(tif);
  // ConvertRow reads width * samples bytes, so a shorter scanline would take it past the end of
  // the row.
  if (scanline < static_cast<tmsize_t>(width) * samples) return kErrUnreadableImage;
  std::vector<uint8_t> row(static_cast<size_t>(scanline));
  // The commit sits in the loop's step so that it runs after ConvertRow has filled the buffer, and
  // not for a row that failed to read.
  for (int32_t y = 0; y < height; ++y, sink.CommitRow()) {
    if (TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return kErrUnreadableImage;
    ConvertRow(row.data(), width, samples, photometric, sink.RowBuffer());
  }
  return kImageOk;
}

// Tiles are read one band of tile rows at a time, then handed on row by row. (libtiff's RGBA
// reader refuses tiles when the file is not memory-mapped, as ours never is.)
int ReadTiles(TIFF* tif, uint16_t samples, uint16_t photometric, int32_t width, int32_t height, RowSink& sink) {
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileSize = TIFFTileSize(tif);
  // The copy below reads tileWidth * tileHeight * samples bytes from a tile, and a zero height
  // would keep the loop from advancing.
  if (tileWidth == 0 || tileHeight == 0 || tileSize < tmsize_t{tileWidth} * tileHeight * samples)
    return kErrUnreadableImage;
  const size_t bandStride = static_cast<size_t>(width) * samples;
  std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
  std::vector<uint8_t> band(bandStride * tileHeight);
  for (uint32_t top = 0; top < static_cast<uint32_t>(height); top += tileHeight) {
    for (uint32_t left = 0; left < static_cast<uint32_t>(width); left += tileWidth) {
      if (TIFFReadTile(tif, tile.data(), left, top, 0, 0) < 0) return kErrUnreadableImage;
      // Tiles at the right edge are stored at full width with padding. For width 300 and tiles of
      // 128, the third starts at 256 and gives 44 columns.
      const size_t columns = std::min<size_t>(tileWidth, static_cast<size_t>(width) - left);
      for (uint32_t y = 0; y < tileHeight; ++y)
        std::memcpy(&band[y * bandStride + left * samples], &tile[size_t{y} * tileWidth * samples], columns * samples);
    }
    // The last band may also hold padding rows; they are copied into band but not passed on, so
    // the sink gets exactly height rows.
    const uint32_t rows = std::min<uint32_t>(tileHeight, static_cast<uint32_t>(height) - top);
    for (uint32_t y = 0; y < rows; ++y, sink.CommitRow())
      ConvertRow(&band[y * bandStride], width, samples, photometric, sink.RowBuffer());
  }
  return kImageOk;
}

// Everything else goes through libtiff's RGBA reader, kept in stored row order.
int ReadThroughRgba(TIFF* tif, uint16_t storedOrientation, DecodedImage& out) {
  // libtiff expects room for 1024 characters here.
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return kErrUnreadableImage;
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return kErrUnreadableImage;
  // Asking for the orientation the file already has keeps libtiff from flipping the rows, so the
  // raster matches the order of the direct path.
  img.req_orientation = storedOrientation;
  std::vector<uint32_t> raster(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  const int ok =
      TIFFRGBAImageGet(&img, raster.data(), static_cast<uint32_t>(out.width), static_cast<uint32_t>(out.height));
  // Comes before the result is tested so that img is released on failure too.
  TIFFRGBAImageEnd(&img);
  if (!ok) return kErrUnreadableImage;
  uint8_t* d = out.pixels.data();
  // The raster has one value per pixel of out, which the caller has allocated with 3 bytes per
  // pixel. Alpha is dropped.
  for (uint32_t p : raster) {
    d[0] = static_cast<uint8_t>(TIFFGetB(p)), d[1] = static_cast<uint8_t>(TIFFGetG(p)),
    d[2] = static_cast<uint8_t>(TIFFGetR(p));
    d += 3;
  }
  return kImageOk;
}

}  // namespace

int DecodeTiff(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info) {
  // Declared before tif so that it is destroyed after it; TIFFClose may still use the stream.
  MemoryStream stream{data, size};
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> openOptions(TIFFOpenOptionsAlloc());
  if (!openOptions) return kErrOutOfMemory;
  TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), Quiet, nullptr);
  // Caps a single libtiff allocation at 256 MiB, so a file's claimed sizes can't ask for more in
  // one go.
  TIFFOpenOptionsSetMaxSingleMemAlloc(openOptions.get(), tmsize_t{1} << 28);
  // The "m" turns memory mapping off, which is why no map functions are passed.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", "rm", &stream, StreamRead, StreamWrite, StreamSeek,
                                                          StreamClose, StreamSize, nullptr, nullptr,
                                                          openOptions.get()));
  if (!tif) return kErrUnreadableImage;
  uint32_t width = 0, height = 0;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  // The tag has no default in libtiff, so a missing one is guessed from the sample count.
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

  info.format = ImageFormat::kTiff;
  // Capped so that the cast can't turn a huge size negative; the check further down gets the
  // uncapped values.
  info.width = static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX));
  info.height = static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX));
  const bool direct = CanReadDirect(bits, samples, photometric, planar);
  info.bitsPerPixel = direct && samples == 1 ? 8 : 24;
  ParseExif(data, size, info.exif);
  // libtiff owns the profile bytes, so they are copied while the handle is open.
  uint32_t profileSize = 0;
  const uint8_t* profile = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile)
    info.iccProfile.assign(profile, profile + profileSize);
  // Must follow ParseExif, which supplies the tags the resolution is taken from.
  info.exif.ResolutionDpi(info.xDpi, info.yDpi);
  // Placed after the info is filled in, so that is set even when the size is refused.
  if (const int sizeCheck = CheckDecodedSize(width, height); sizeCheck != kImageOk) return sizeCheck;
  if (!out) return kImageOk;
  if (!DataCanHoldImage(width, height, info.bitsPerPixel / 8, size)) return kErrUnreadableImage;
  int result = kImageOk;
  if (direct) {
    // Zeros mean full size to RowSink::Begin, which allocates out itself.
    int32_t fitWidth = 0, fitHeight = 0;
    MinimumStoredSize(info, options, fitWidth, fitHeight);
    RowSink sink;
    if (sink.Begin(*out, info.width, info.height, info.bitsPerPixel, fitWidth, fitHeight) != kImageOk)
      return kErrOutOfMemory;
    result = TIFFIsTiled(tif.get()) ? ReadTiles(tif.get(), samples, photometric, info.width, info.height, sink)
                                    : ReadStrips(tif.get(), samples, photometric, info.width, info.height, sink);
  } else {
    if (AllocatePixels(*out, info.width, info.height, info.bitsPerPixel) != kImageOk) return kErrOutOfMemory;
    result = ReadThroughRgba(tif.get(), orientation, *out);
  }
  // A failed read may have filled part of the picture, so it is dropped as a whole.
  if (result != kImageOk) *out = DecodedImage{};
  return result;
}

}  // namespace qim::codecs::detail
