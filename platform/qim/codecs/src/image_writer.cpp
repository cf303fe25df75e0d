#include "qim/codecs/image_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <tuple>

#include "codec_table.h"
#include "format_encoders.h"
#include "platform/mac/atomic_file.h"

namespace qim::codecs {
namespace detail {

bool ReportRow(const EncodeOptions& options, int32_t y, int32_t height) {
  if (!options.progress) return true;
  // Every 1/64 of the image is often enough for a progress bar.
  const int32_t step = std::max(1, height / 64);
  if (y % step != 0 && y != height) return true;
  return options.progress(static_cast<int>(int64_t{y} * 100 / std::max(1, height)));
}

}  // namespace detail

ImageFormat FormatFromFileName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An extension anywhere in the name counts: the usual ones first, then the other spellings.
  for (size_t spelling = 0; spelling < std::tuple_size_v<decltype(detail::Codec::extensions)>; ++spelling)
    for (const detail::Codec& codec : detail::Codecs())
      if (const char* extension = codec.extensions[spelling]; extension && upper.rfind(extension) != std::string::npos)
        return codec.format;
  return ImageFormat::kUnknown;
}

bool IsWritableFormat(ImageFormat format) {
  const detail::Codec* codec = detail::CodecOf(format);
  return codec && codec->encode;
}

int EncodeImage(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  if (!IsWritableFormat(options.format)) return kErrFormatNotWritable;
  if (!image.pixels || (image.bitsPerPixel != 24 && image.bitsPerPixel != 8)) return kErrBadParameter;
  if (const int sizeCheck = CheckImageSize(image.width, image.height); sizeCheck != kImageOk)
    return sizeCheck == kErrUnreadableImage ? kErrBadParameter : sizeCheck;
  if (std::abs(image.stride) < ptrdiff_t{image.width} * (image.bitsPerPixel / 8)) return kErrBadParameter;
  int result = kErrFormatNotWritable;
  try {
    result = detail::CodecOf(options.format)->encode(image, options, out);  // writable: checked above
  } catch (const std::bad_alloc&) {
    result = kErrOutOfMemory;
  }
  if (result == kImageOk && options.progress && !options.progress(100)) result = kErrCancelled;
  if (result != kImageOk) out.clear();
  return result;
}

int EncodeImageFile(const std::string& utf8Path, const ImageView& image, const EncodeOptions& options) {
  std::vector<uint8_t> bytes;
  if (const int result = EncodeImage(image, options, bytes); result != kImageOk) return result;
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return platform::mac::WriteFileAtomically(utf8Path, view) ? kImageOk : platform::mac::WriteErrorFromErrno(errno);
}

}  // namespace qim::codecs
