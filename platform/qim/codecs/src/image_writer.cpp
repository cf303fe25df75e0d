#include "qim/codecs/image_writer.h"

#include <cctype>
#include <cerrno>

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
  struct Extension {
    const char* text;
    ImageFormat format;
  };
  static constexpr Extension kTable[] = {
      {".JPG", ImageFormat::kJpeg}, {".BMP", ImageFormat::kBmp},   {".TIF", ImageFormat::kTiff},
      {".GIF", ImageFormat::kGif},  {".PCX", ImageFormat::kPcx},   {".PNG", ImageFormat::kPng},
      {".TGA", ImageFormat::kTga},  {".PSF", ImageFormat::kPsf},   {".PSD", ImageFormat::kPsd},
      {".FPX", ImageFormat::kFpx},  {".JPEG", ImageFormat::kJpeg}, {".DIB", ImageFormat::kBmp},
      {".TIFF", ImageFormat::kTiff}};
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Extension& e : kTable)
    if (upper.rfind(e.text) != std::string::npos) return e.format;
  return ImageFormat::kUnknown;
}

bool IsWritableFormat(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJpeg:
    case ImageFormat::kPng:
    case ImageFormat::kTiff:
    case ImageFormat::kBmp:
    case ImageFormat::kTga:
      return true;
    default:
      return false;
  }
}

int EncodeImage(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  if (!IsWritableFormat(options.format)) return kErrFormatNotWritable;
  if (!image.pixels || (image.bitsPerPixel != 24 && image.bitsPerPixel != 8)) return kErrBadParameter;
  if (const int sizeCheck = CheckImageSize(image.width, image.height); sizeCheck != kImageOk)
    return sizeCheck == kErrUnreadableImage ? kErrBadParameter : sizeCheck;
  if (image.stride < ptrdiff_t{image.width} * (image.bitsPerPixel / 8)) return kErrBadParameter;
  int result = kErrFormatNotWritable;
  try {
    switch (options.format) {
      case ImageFormat::kJpeg:
        result = detail::EncodeJpeg(image, options, out);
        break;
      case ImageFormat::kPng:
        result = detail::EncodePng(image, options, out);
        break;
      case ImageFormat::kTiff:
        result = detail::EncodeTiff(image, options, out);
        break;
      case ImageFormat::kBmp:
        result = detail::EncodeBmp(image, options, out);
        break;
      case ImageFormat::kTga:
        result = detail::EncodeTga(image, options, out);
        break;
      default:  // refused above
        break;
    }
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
