/*
 * Turns encoded picture bytes into pixels, or into just their size and metadata. The file
 * functions read the whole file and pass it to the memory functions, which clear this thread's
 * decoder message, recognise the format through the codec table and call that codec. Decoded
 * pixels are then turned by their EXIF orientation, if asked, and last scaled down into the fit
 * box; the info functions stop after the codec. Errors come back as codes, and the file functions
 * also log the decoder's message, if it left one, with the path.
 */
#include "qim/codecs/image_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "codec_table.h"
#include "format_decoders.h"
#include "platform/mac/atomic_file.h"
#include "qlog/log.h"
#include "qim/codecs/pixel_transform.h"
#include "qim/codecs/resample.h"

namespace qim::codecs {
namespace detail {

// The first codec in table order that accepts the data wins, so the order matters where two would
// accept the same bytes.
ImageFormat SniffFormat(const uint8_t* data, size_t size) {
  for (const Codec& codec : Codecs())
    if (codec.sniff && codec.sniff(data, size)) return codec.format;
  return ImageFormat::kUnknown;
}

namespace {

// Atomic because decodes on several threads may read it; a negative value means no filling.
std::atomic<int> newPixelsPattern{-1};

}  // namespace

void FillNewPixelsWith(int pattern) {
  newPixelsPattern.store(pattern, std::memory_order_relaxed);
}

// Rows are packed without padding, which the strides computed in Orient and FitToBox rely on. The
// size fields are set only once the memory is there, and a failure leaves the image empty.
int AllocatePixels(DecodedImage& image, int32_t width, int32_t height, int32_t bitsPerPixel) {
  // Each factor is widened before multiplying: 40000 x 30000 at 24 bits is 3,600,000,000 bytes,
  // too many for int32_t.
  try {
    // Left as allocated: every decoder writes each byte (the tests check with two patterns).
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(bitsPerPixel / 8));
  } catch (const std::bad_alloc&) {
    image = DecodedImage{};
    return kErrOutOfMemory;
  }
  if (const int pattern = newPixelsPattern.load(std::memory_order_relaxed); pattern >= 0)
    std::memset(image.pixels.data(), pattern, image.pixels.size());
  image.width = width;
  image.height = height;
  image.bitsPerPixel = bitsPerPixel;
  return kImageOk;
}

namespace {

// Orientation() gives 0 for a missing or invalid field; raising it to 1 treats the picture as
// upright.
bool SwapsSides(const ImageFileInfo& info, const DecodeOptions& options) {
  return options.applyExifOrientation &&
         OrientationSwapsSides(static_cast<Orientation>(std::max(1, info.exif.Orientation())));
}

}  // namespace

// The box applies to the picture as shown, so the sides are swapped for the fit and swapped back
// after it. Stored 4000 x 3000 that is shown as 3000 x 4000 fits a 600 x 800 box at 600 x 800,
// which gives 800 x 600 stored. The codec must have filled in the size and EXIF of info before
// calling.
void MinimumStoredSize(const ImageFileInfo& info, const DecodeOptions& options, int32_t& width, int32_t& height) {
  width = height = 0;
  if (options.fitWidth <= 0 || options.fitHeight <= 0) return;
  const bool swap = SwapsSides(info, options);
  int32_t fitW = 0, fitH = 0;
  FitInBox(swap ? info.height : info.width, swap ? info.width : info.height, options.fitWidth, options.fitHeight, fitW,
           fitH);
  width = swap ? fitH : fitW;
  height = swap ? fitW : fitH;
}

std::string& DecoderMessage() {
  // One message per thread, so decodes running side by side do not mix their reasons. It stays
  // until the next decode or info call on the thread clears it.
  thread_local std::string message;
  return message;
}

}  // namespace detail

namespace {

// A failed read of a file: the decoder's reason, if it gave one, goes to the log with the
// file's name.
int LoggedFailure(const std::string& path, int result) {
  // Has to run on the thread that decoded and before its next decode, since the message belongs to
  // that thread.
  if (result != kImageOk && !detail::DecoderMessage().empty())
    qlog::Warning("%s: cannot read the picture: %s", path.c_str(), detail::DecoderMessage().c_str());
  return result;
}

// The whole file; -40 when the path names no regular file.
int ReadImageBytes(const std::string& path, std::string& bytes) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? kErrFileNotFound : kErrIo;
  // Checked before reading, so a directory or a pipe is turned away without being opened.
  if (!S_ISREG(st.st_mode)) return kErrFileNotFound;
  try {
    // errno is looked at again because the file can vanish between stat and the read.
    if (!platform::mac::ReadWholeFile(path, bytes)) return errno == ENOENT ? kErrFileNotFound : kErrIo;
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  return kImageOk;
}

// Only a view: the string must outlive the pointer and stay unchanged.
const uint8_t* AsBytes(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

// A null out asks for the header alone. A format that is unknown or has no decoder counts as
// unreadable.
int DecodeFormat(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out,
                 ImageFileInfo& info) {
  const detail::Codec* codec = detail::CodecOf(detail::SniffFormat(data, size));
  return codec && codec->decode ? codec->decode(data, size, options, out, info) : kErrUnreadableImage;
}

// 0 (no usable field) and 1 (upright) leave the image alone. Otherwise the pixels go into a second
// buffer, so both copies are in memory until the move.
int Orient(DecodedImage& image, int orientation) {
  if (orientation <= 1) return kImageOk;
  const auto o = static_cast<Orientation>(orientation);
  const int32_t bytes = image.bitsPerPixel / 8;
  DecodedImage turned;
  const bool swap = OrientationSwapsSides(o);
  if (detail::AllocatePixels(turned, swap ? image.height : image.width, swap ? image.width : image.height,
                             image.bitsPerPixel) != kImageOk)
    return kErrOutOfMemory;
  TransformPixels(image.pixels.data(), image.width, image.height, ptrdiff_t{image.width} * bytes, turned.pixels.data(),
                  ptrdiff_t{turned.width} * bytes, bytes, o);
  image = std::move(turned);
  return kImageOk;
}

// The codec may already have delivered a reduced picture; this does the rest of the scaling, and
// nothing if the size is already right.
int FitToBox(DecodedImage& image, const DecodeOptions& options) {
  if (options.fitWidth <= 0 || options.fitHeight <= 0) return kImageOk;
  int32_t w = 0, h = 0;
  FitInBox(image.width, image.height, options.fitWidth, options.fitHeight, w, h);
  if (w == image.width && h == image.height) return kImageOk;
  DecodedImage small;
  if (detail::AllocatePixels(small, w, h, image.bitsPerPixel) != kImageOk) return kErrOutOfMemory;
  const int32_t bytes = image.bitsPerPixel / 8;
  ResamplePixels(image.pixels.data(), image.width, image.height, ptrdiff_t{image.width} * bytes, small.pixels.data(), w,
                 h, ptrdiff_t{w} * bytes, bytes, ResampleQuality::kSmooth);
  image = std::move(small);
  return kImageOk;
}

}  // namespace

// Keeps the proportions and does not enlarge: a picture that already fits keeps its size. A side
// below 1 in either size gives 0,0.
void FitInBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& fitWidth,
              int32_t& fitHeight) {
  if (width < 1 || height < 1 || boxWidth < 1 || boxHeight < 1) {
    fitWidth = fitHeight = 0;
    return;
  }
  if (width <= boxWidth && height <= boxHeight) {
    fitWidth = width, fitHeight = height;
    return;
  }
  // Compares the two scales by cross-multiplying, in 64 bits against overflow. 4000 x 3000 in 800
  // x 800: 2,400,000 < 3,200,000, so the width limits and the height is 800 * 3000 / 4000 = 600.
  if (int64_t{boxWidth} * height < int64_t{width} * boxHeight) {
    fitWidth = boxWidth;
    fitHeight = static_cast<int32_t>(int64_t{boxWidth} * height / width);
  } else {
    fitWidth = static_cast<int32_t>(int64_t{boxHeight} * width / height);
    fitHeight = boxHeight;
  }
  // Very long pictures can round down to nothing: 10000 x 5 in 100 x 100 gives height 500 / 10000
  // = 0, raised to 1.
  fitWidth = std::max(fitWidth, 1);
  fitHeight = std::max(fitHeight, 1);
}

// Turning and fitting work on a finished image, so either one rules out writing rows straight to
// the destination. A box counts even if the picture would already fit in it.
bool DecodesIntoRowDestination(const ImageFileInfo& info, const DecodeOptions& options) {
  const bool turned = options.applyExifOrientation && info.exif.Orientation() > 1;
  const bool fitted = options.fitWidth > 0 && options.fitHeight > 0;
  return info.rowsToDestination && !turned && !fitted;
}

int DecodeImageMemory(const uint8_t* data, size_t size, DecodedImage& out, const DecodeOptions& options,
                      ImageFileInfo* info) {
  ImageFileInfo local;
  ImageFileInfo& target = info ? *info : local;
  target = ImageFileInfo{};
  out = DecodedImage{};
  detail::DecoderMessage().clear();
  if (!data || size == 0) return kErrUnreadableImage;
  // The limit concerns full-size decodes only. The header is read first so that an oversized
  // picture is refused before its pixels are decoded: 10000 x 8000 at 24 bits counts as
  // 240,000,000 bytes.
  if (options.maxFullSizeBytes > 0 && (options.fitWidth <= 0 || options.fitHeight <= 0)) {
    if (const int header = DecodeFormat(data, size, options, nullptr, target); header != kImageOk) return header;
    const uint64_t bytes = uint64_t(target.width) * uint64_t(target.height) * uint64_t(target.bitsPerPixel / 8);
    if (bytes > options.maxFullSizeBytes) return kErrImageTooLarge;
    // The real decode starts from blank info, not from what the header pass left.
    target = ImageFileInfo{};
  }
  int result = DecodeFormat(data, size, options, &out, target);
  // Turning comes before fitting because the box is meant for the picture as shown. Both change
  // out only, so info keeps the stored size.
  if (result == kImageOk && options.applyExifOrientation) result = Orient(out, target.exif.Orientation());
  if (result == kImageOk) result = FitToBox(out, options);
  if (result != kImageOk) out = DecodedImage{};
  return result;
}

int DecodeImageFile(const std::string& utf8Path, DecodedImage& out, const DecodeOptions& options, ImageFileInfo* info) {
  // Reset here as well, because a failed read returns before DecodeImageMemory could do it.
  out = DecodedImage{};
  if (info) *info = ImageFileInfo{};
  std::string bytes;
  if (const int result = ReadImageBytes(utf8Path, bytes); result != kImageOk) return result;
  return LoggedFailure(utf8Path, DecodeImageMemory(AsBytes(bytes), bytes.size(), out, options, info));
}

int DecodeImageFile(const std::string& utf8Path, DecodedImage& out, const DecodeOptions& options) {
  return DecodeImageFile(utf8Path, out, options, nullptr);
}

int ReadImageMemoryInfo(const uint8_t* data, size_t size, ImageFileInfo& info) {
  info = ImageFileInfo{};
  detail::DecoderMessage().clear();
  if (!data || size == 0) return kErrUnreadableImage;
  // The null out means no pixels are produced; the size reported is the stored one, before any
  // turning.
  return DecodeFormat(data, size, DecodeOptions{}, nullptr, info);
}

int ReadImageFileInfo(const std::string& utf8Path, ImageFileInfo& info) {
  info = ImageFileInfo{};
  std::string bytes;
  // Even for the info alone the whole file is loaded.
  if (const int result = ReadImageBytes(utf8Path, bytes); result != kImageOk) return result;
  return LoggedFailure(utf8Path, ReadImageMemoryInfo(AsBytes(bytes), bytes.size(), info));
}

}  // namespace qim::codecs
