/*
 * Turns a view of pixels into encoded bytes or a file, picking the encoder from the codec table by
 * format. Both entry points check the view first, then run the encoder through one wrapper that
 * turns bad_alloc into a result and makes the closing progress call. A codec that can encode in
 * pieces streams into the atomic file writer; any other is encoded whole in memory before the file
 * is touched. The name helpers read the same table, so what is recognised and what is offered for
 * writing stay in step.
 */
#include "qim/codecs/image_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "codec_table.h"
#include "format_encoders.h"
#include "platform/mac/atomic_file.h"

namespace qim::codecs {
namespace detail {

// False means the callback asked to stop. A height of 1000 gives a step of 15, so row 150 reports
// 150 * 100 / 1000 = 15 percent and row 151 stays silent; below 128 rows the step is 1.
bool ReportRow(const EncodeOptions& options, int32_t y, int32_t height) {
  if (!options.progress) return true;
  // Every 1/64 of the image is often enough for a progress bar.
  const int32_t step = std::max(1, height / 64);
  if (y % step != 0 && y != height) return true;
  // The product is taken in 64 bits because y * 100 leaves 32 bits beyond about 21 million rows.
  return options.progress(static_cast<int>(int64_t{y} * 100 / std::max(1, height)));
}

}  // namespace detail

ImageFormat FormatFromFileName(std::string_view name) {
  // Only the file's own name counts, and in it only the end: "x.jpg.d/pano.png" is a PNG.
  const std::string_view fileName = name.substr(name.rfind('/') + 1);
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return ImageFormat::kUnknown;
  // The dot stays in the extension and the letters become upper case, so the table must spell its
  // entries like ".PNG" to match.
  std::string extension(fileName.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const detail::Codec& codec : detail::Codecs())
    for (const char* spelling : codec.extensions)
      if (spelling && extension == spelling) return codec.format;
  return ImageFormat::kUnknown;
}

std::string WritableExtensions() {
  std::string list;
  const auto writable = [](const detail::Codec& codec) { return codec.encode != nullptr; };
  size_t left = std::ranges::count_if(detail::Codecs(), writable);
  for (const detail::Codec& codec : detail::Codecs()) {
    if (!writable(codec)) continue;
    for (const char* c = codec.extensions[0]; *c; ++c)
      list += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    --left;
    // left now counts the writable codecs still to come: with three, the separators are ", " then
    // " or " then nothing, as in ".a, .b or .c".
    list += left > 1 ? ", " : left == 1 ? " or " : "";
  }
  return list;
}

bool IsWritableFormat(ImageFormat format) {
  const detail::Codec* codec = detail::CodecOf(format);
  return codec && codec->encode;
}

namespace {

// kImageOk when the view can be written in the options' format.
int CheckView(const ImageView& image, const EncodeOptions& options) {
  // Both entry points dereference CodecOf's result without a null test and rely on this check
  // having passed.
  if (!IsWritableFormat(options.format)) return kErrFormatNotWritable;
  if (!image.pixels || (image.bitsPerPixel != 24 && image.bitsPerPixel != 8)) return kErrBadParameter;
  // An unreadable size describes a bad file, but here the caller supplied the size, so it becomes
  // a bad parameter.
  if (const int sizeCheck = CheckImageSize(image.width, image.height); sizeCheck != kImageOk)
    return sizeCheck == kErrUnreadableImage ? kErrBadParameter : sizeCheck;
  // Only the magnitude counts, so rows may run upwards in memory with a negative stride. A 24-bit
  // row of 100 pixels needs at least 300 bytes.
  if (std::abs(image.stride) < ptrdiff_t{image.width} * (image.bitsPerPixel / 8)) return kErrBadParameter;
  return kImageOk;
}

// Runs an encoder, out of memory becoming its result, and reports the end to the progress.
template <class Encode>
int Finished(const EncodeOptions& options, Encode encode) {
  int result = kErrFormatNotWritable;
  try {
    result = encode();
  } catch (const std::bad_alloc&) {
    result = kErrOutOfMemory;
  }
  // Only a success reports 100, and the callback can still cancel at that point.
  if (result == kImageOk && options.progress && !options.progress(100)) result = kErrCancelled;
  return result;
}

}  // namespace

int EncodeImage(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  if (const int check = CheckView(image, options); check != kImageOk) return check;
  const detail::Codec* codec = detail::CodecOf(options.format);  // writable: checked above
  const int result = Finished(options, [&] { return codec->encode(image, options, out); });
  // An encoder may have left partial output, so a failure hands back an empty vector.
  if (result != kImageOk) out.clear();
  return result;
}

int EncodeImageFile(const std::string& utf8Path, const ImageView& image, const EncodeOptions& options) {
  if (const int check = CheckView(image, options); check != kImageOk) return check;
  const detail::Codec* codec = detail::CodecOf(options.format);
  if (!codec->encodeInPieces) {
    std::vector<uint8_t> bytes;
    if (const int result = EncodeImage(image, options, bytes); result != kImageOk) return result;
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return platform::mac::WriteFileAtomically(utf8Path, view) ? kImageOk : platform::mac::WriteErrorFromErrno(errno);
  }
  // Kept outside the callback, which can only answer true or false, so that a cancel or an encoder
  // error is returned as itself and not as an errno error.
  int result = kImageOk;
  const auto produce = [&](const platform::mac::WritePiece& write) {
    result = Finished(options, [&] {
      return codec->encodeInPieces(image, options, [&write](std::span<const uint8_t> piece) {
        return write(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
      });
    });
    return result == kImageOk;
  };
  if (platform::mac::WriteFileAtomicallyInPieces(utf8Path, produce)) return kImageOk;
  // A piece the file refused, or the file that could not be made, flushed or renamed: errno says why.
  return result != kImageOk && result != kErrIo ? result : platform::mac::WriteErrorFromErrno(errno);
}

}  // namespace qim::codecs
