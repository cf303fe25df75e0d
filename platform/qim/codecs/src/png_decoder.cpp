#include <algorithm>
#include <cstring>

#include <csetjmp>
#include <utility>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "format_decoders.h"
#include "row_sink.h"

namespace qim::codecs::detail {
namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Resolution from the pHYs chunk (pixels per metre); libpng's simplified reader does not expose it.
void ReadPhysicalDensity(const uint8_t* data, size_t size, ImageFileInfo& info) {
  size_t at = 8;
  while (at + 8 <= size) {
    const uint32_t length = Be32(data + at);
    const uint8_t* type = data + at + 4;
    if (length > size - at - 8) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
      const uint8_t* p = data + at + 8;
      if (p[8] == 1) {
        info.xDpi = Be32(p) * 0.0254;
        info.yDpi = Be32(p + 4) * 0.0254;
      }
      return;
    }
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return;
    at += size_t{length} + 12;
  }
}

// The iCCP chunk's profile: a name of 1 to 79 bytes and its terminator, the compression method
// (0, zlib), then the compressed profile. Empty when there is none; a chunk that does not
// inflate gives the bytes it held, so that the profile reads as damaged. Inflating stops at a
// size no profile reaches.
std::vector<uint8_t> ReadIccProfile(const uint8_t* data, size_t size) {
  constexpr size_t kLargestProfile = size_t{16} << 20;
  size_t at = 8;
  while (at + 8 <= size) {
    const uint32_t length = Be32(data + at);
    const uint8_t* type = data + at + 4;
    if (length > size - at - 8) return {};
    const uint8_t* body = data + at + 8;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint8_t* nameEnd = static_cast<const uint8_t*>(std::memchr(body, 0, std::min<size_t>(length, 80)));
      if (!nameEnd || size_t(nameEnd - body) + 2 > length) return std::vector<uint8_t>(body, body + length);
      const uint8_t* compressed = nameEnd + 2;
      const size_t compressedSize = length - size_t(compressed - body);
      std::vector<uint8_t> profile;
      z_stream zs{};
      if (inflateInit(&zs) != Z_OK) return {};
      zs.next_in = const_cast<Bytef*>(compressed);
      zs.avail_in = uInt(compressedSize);
      int status = Z_OK;
      while (status == Z_OK && profile.size() < kLargestProfile) {
        const size_t done = profile.size();
        profile.resize(done + 65536);
        zs.next_out = profile.data() + done;
        zs.avail_out = 65536;
        status = inflate(&zs, Z_NO_FLUSH);
        profile.resize(done + (65536 - zs.avail_out));
      }
      inflateEnd(&zs);
      if (status != Z_STREAM_END) return std::vector<uint8_t>(compressed, compressed + compressedSize);
      return profile;
    }
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
    at += size_t{length} + 12;
  }
  return {};
}

bool IsTextChunk(const uint8_t* type) {
  return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// The file without its text chunks, which the picture does not need: libpng would inflate
// every compressed one (a thousand take most of a minute). Empty when the file has none, and
// the bytes from a chunk whose length runs past the end on are kept for libpng to judge.
std::vector<uint8_t> WithoutTextChunks(const uint8_t* data, size_t size) {
  std::vector<uint8_t> kept;
  size_t at = 8, copiedTo = 0;
  while (at + 12 <= size) {
    const uint32_t length = Be32(data + at);
    if (length > size - at - 12) break;
    const size_t next = at + size_t{length} + 12;
    if (IsTextChunk(data + at + 4)) {
      if (kept.empty()) kept.reserve(size);
      kept.insert(kept.end(), data + copiedTo, data + at);
      copiedTo = next;
    }
    at = next;
  }
  if (copiedTo != 0) kept.insert(kept.end(), data + copiedTo, data + size);
  return kept;
}

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep buffer, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->position) png_error(png, "truncated");
  std::memcpy(buffer, reader->data + reader->position, count);
  reader->position += count;
}

void QuietWarning(png_structp, png_const_charp) {}

[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
  DecoderMessage() = message;
  png_longjmp(png, 1);
}

struct RowReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~RowReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// An interlaced file stores every 8th pixel first, then fills in: the first passes alone give
// a picture sampled every `step` pixels, which a fitted decode reads instead of the whole file.
struct InterlacedGrid {
  int32_t step = 1;
  int passes = 7;
  int32_t width = 0, height = 0;
};

InterlacedGrid GridFor(int32_t width, int32_t height, int32_t fitWidth, int32_t fitHeight) {
  for (int32_t step = 8; step > 1; step /= 2) {
    const int32_t gridWidth = (width + step - 1) / step, gridHeight = (height + step - 1) / step;
    if (gridWidth < fitWidth || gridHeight < fitHeight) continue;
    int passes = 0;
    while (passes < 7 && PNG_PASS_START_COL(passes) % step == 0 && PNG_PASS_START_ROW(passes) % step == 0 &&
           (1 << PNG_PASS_COL_SHIFT(passes)) % step == 0 && (1 << PNG_PASS_ROW_SHIFT(passes)) % step == 0)
      ++passes;
    return {step, passes, gridWidth, gridHeight};
  }
  return {1, 7, width, height};
}

// Rows are read one at a time into the sink, so a reduced picture never needs the full-size
// one; an interlaced file's passes are gathered into a grid of only the pixels they sample.
// Frames with setjmp hold no objects with destructors, so the buffers are the caller's.
bool ReadRowsInto(RowReader& r, MemoryReader& source, bool grey, RowSink& sink, int32_t width, int32_t height,
                  const InterlacedGrid* grid, std::vector<uint8_t>& gridPixels, std::vector<uint8_t>& passRow) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &source, ReadFromMemory);
  // Every chunk's CRC-32 is still checked, so damaged data is refused; the Adler-32 of the
  // unpacked bytes only adds a check of the writer's own deflate, and costs a tenth of a
  // thumbnail's time. Full decodes keep it.
  png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(r.png, r.info);
  png_set_strip_16(r.png);
  png_set_packing(r.png);
  png_set_expand(r.png);  // palettes, low-bit grey and tRNS to 8-bit channels with alpha
  if (!grey) png_set_gray_to_rgb(r.png);
  // Transparent pixels are shown over white, as on a page.
  png_color_16 white{0, 255, 255, 255, 255};
  png_set_background(r.png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_read_update_info(r.png, r.info);
  const size_t bytes = grey ? 1 : 3, rowBytes = static_cast<size_t>(width) * bytes;
  if (png_get_rowbytes(r.png, r.info) != rowBytes) return false;
  if (!grid) {
    for (int32_t y = 0; y < height; ++y, sink.CommitRow()) png_read_row(r.png, sink.RowBuffer(), nullptr);
    return true;
  }
  // Passes arrive as small pictures of their own, one after another.
  const size_t gridRowBytes = static_cast<size_t>(grid->width) * bytes;
  for (int pass = 0; pass < grid->passes; ++pass) {
    const uint32_t columns = PNG_PASS_COLS(uint32_t(width), pass), rows = PNG_PASS_ROWS(uint32_t(height), pass);
    if (columns == 0 || rows == 0) continue;
    for (uint32_t row = 0; row < rows; ++row) {
      png_read_row(r.png, passRow.data(), nullptr);
      const size_t gridY = ((row << PNG_PASS_ROW_SHIFT(pass)) + PNG_PASS_START_ROW(pass)) / size_t(grid->step);
      for (uint32_t column = 0; column < columns; ++column) {
        const size_t gridX = ((column << PNG_PASS_COL_SHIFT(pass)) + PNG_PASS_START_COL(pass)) / size_t(grid->step);
        std::memcpy(gridPixels.data() + gridY * gridRowBytes + gridX * bytes, passRow.data() + column * bytes, bytes);
      }
    }
  }
  for (int32_t y = 0; y < grid->height; ++y, sink.CommitRow())
    std::memcpy(sink.RowBuffer(), gridPixels.data() + static_cast<size_t>(y) * gridRowBytes, gridRowBytes);
  return true;
}

int DecodeReduced(const uint8_t* data, size_t size, const ImageFileInfo& info, int32_t fitWidth, int32_t fitHeight,
                  DecodedImage& out) {
  RowReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, KeepError, QuietWarning);
  if (!r.png) return kErrOutOfMemory;
  r.info = png_create_info_struct(r.png);
  if (!r.info) return kErrOutOfMemory;
  MemoryReader source{data, size};
  const bool grey = info.bitsPerPixel == 8;
  const bool interlaced = data[28] != 0;  // IHDR's interlace method; the header was checked above
  const InterlacedGrid grid = GridFor(info.width, info.height, fitWidth, fitHeight);
  RowSink sink;
  std::vector<uint8_t> gridPixels, passRow;
  if (sink.Begin(out, interlaced ? grid.width : info.width, interlaced ? grid.height : info.height, info.bitsPerPixel,
                 fitWidth, fitHeight) != kImageOk)
    return kErrOutOfMemory;
  try {
    if (interlaced) {
      const size_t bytes = grey ? 1 : 3;
      gridPixels.resize(static_cast<size_t>(grid.width) * grid.height * bytes);
      passRow.resize(static_cast<size_t>(info.width) * bytes);
    }
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  if (!ReadRowsInto(r, source, grey, sink, info.width, info.height, interlaced ? &grid : nullptr, gridPixels, passRow))
    return kErrUnreadableImage;
  // Rows are averaged as RGB: turning the few averaged pixels into BGR costs less than
  // having libpng turn every row.
  if (!grey)
    for (size_t i = 0; i + 2 < out.pixels.size(); i += 3) std::swap(out.pixels[i], out.pixels[i + 2]);
  return kImageOk;
}

}  // namespace

int DecodePng(const uint8_t* fileData, size_t fileSize, const DecodeOptions& options, DecodedImage* out,
              ImageFileInfo& info) {
  const std::vector<uint8_t> withoutText = WithoutTextChunks(fileData, fileSize);
  const uint8_t* data = withoutText.empty() ? fileData : withoutText.data();
  const size_t size = withoutText.empty() ? fileSize : withoutText.size();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    DecoderMessage() = image.message;
    return kErrUnreadableImage;
  }
  info.format = ImageFormat::kPng;
  info.width = static_cast<int32_t>(image.width);
  info.height = static_cast<int32_t>(image.height);
  const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  info.bitsPerPixel = grey ? 8 : 24;
  ReadPhysicalDensity(data, size, info);
  info.iccProfile = ReadIccProfile(data, size);
  if (const int sizeCheck = CheckDecodedSize(image.width, image.height); sizeCheck != kImageOk) {
    png_image_free(&image);
    return sizeCheck;
  }
  if (!out) {
    png_image_free(&image);
    return kImageOk;
  }
  if (!DataCanHoldImage(info.width, info.height, info.bitsPerPixel / 8, size)) {
    png_image_free(&image);
    return kErrUnreadableImage;
  }
  int32_t fitWidth = 0, fitHeight = 0;
  MinimumStoredSize(info, options, fitWidth, fitHeight);
  if (fitWidth > 0 && (fitWidth < info.width || fitHeight < info.height)) {
    png_image_free(&image);
    const int result = DecodeReduced(data, size, info, fitWidth, fitHeight, *out);
    if (result != kImageOk) *out = DecodedImage{};
    return result;
  }
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  if (AllocatePixels(*out, info.width, info.height, info.bitsPerPixel) != kImageOk) {
    png_image_free(&image);
    return kErrOutOfMemory;
  }
  // Transparent pixels are shown over white, as on a page.
  const png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, out->pixels.data(), 0, nullptr)) {
    DecoderMessage() = image.message;
    png_image_free(&image);
    *out = DecodedImage{};
    return kErrUnreadableImage;
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
