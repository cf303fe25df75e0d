/*
 * Opens, saves and exports pictures for ordering, turning the UTF-16 paths of the interface into
 * the UTF-8 ones the picture library takes. The open functions return a picture, or null on
 * failure. SaveImgFile sets the options and properties of the chosen format before writing, and
 * ExportImage builds on it, writing to a temporary file that is then renamed, so a failed export
 * leaves an existing target alone.
 */
#include "ordrel/order_images.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "ordrel/time_numbers.h"
#include "qim/codecs/error_codes.h"
#include "qim/pc/utf.h"
#include "qim/picture/property_ids.h"

namespace ordrel {
namespace fs = std::filesystem;

namespace {

constexpr int32_t kFormatTiff = 3;
constexpr int32_t kFormatGif = 4;
constexpr int32_t kSaveOptionTiff = 103;
constexpr int32_t kPropComponentsConfiguration = 11510;
constexpr int32_t kPropUserComment = 11523;
constexpr int32_t kPropFlashpixVersion = 11527;
constexpr int32_t kPropExifVersion = 11507;
constexpr int32_t kPropPixelXDimension = 11529;
constexpr int32_t kPropPixelYDimension = 11530;
constexpr int32_t kDpi = 300;

// A null path becomes an empty string, which OpenImgFile and SaveImgFile turn into an error.
std::string Utf8(const char16_t* path) {
  return path ? qim::pc::ToUtf8(path) : std::string();
}

// Texts go with their terminator.
void SetText(qim::Picture& picture, int32_t id, std::u16string_view text) {
  const std::u16string value(text);
  // The size is in bytes, terminator included: a text of 19 characters gives (19 + 1) * 2 = 40.
  picture.SetProperty(id, value.c_str(), int32_t((value.size() + 1) * sizeof(char16_t)));
}

std::u16string LocalDateTime() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char text[64];
  // EXIF writes the date with colons as well, and readers expect this fixed layout of 19
  // characters.
  std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return qim::pc::ToUtf16(text);
}

// The fields a JPEG for printing carries, each at its EXIF size: the version fields and the
// component order are 4 bytes, the user comment's character code 8.
void SetJpegProperties(qim::Picture& picture) {
  SetText(picture, qim::kPropSoftware, kSoftwareName);
  SetText(picture, qim::kPropDateTime, LocalDateTime());
  // EXIF orientation 1 means the pixels are stored upright, so a reader must not turn them.
  const uint16_t one = 1;
  picture.SetProperty(qim::kPropOrientation, &one, 2);
  const uint8_t components[4] = {1, 2, 3, 0};
  picture.SetProperty(kPropComponentsConfiguration, components, 4);
  const char characterCode[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
  picture.SetProperty(kPropUserComment, characterCode, 8);
  picture.SetProperty(kPropFlashpixVersion, "0100", 4);
  picture.SetProperty(kPropExifVersion, "0220", 4);
  // EXIF keeps a resolution as a fraction of two 32-bit numbers: 300 over 1, 8 bytes in all.
  const int32_t dpi[2] = {kDpi, 1};
  picture.SetProperty(qim::kPropXResolution, dpi, 8);
  picture.SetProperty(qim::kPropYResolution, dpi, 8);
  const uint16_t inches = 2;
  picture.SetProperty(qim::kPropResolutionUnit, &inches, 2);
  const int32_t width = picture.Width(), height = picture.Height();
  picture.SetProperty(kPropPixelXDimension, &width, 4);
  picture.SetProperty(kPropPixelYDimension, &height, 4);
}

}  // namespace

// Sets error on every path: file not found for a null, empty or missing path, otherwise the result
// of Open, where 0 is success. The caller owns the returned picture.
qim::Picture* OpenImgFile(const char16_t* path, long& error, int flags, qim::OpenProgressProc progress,
                          void* progressData, int) {
  const std::string file = Utf8(path);
  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) {
    error = qim::codecs::kErrFileNotFound;
    return nullptr;
  }
  qim::Ref<qim::Picture> picture(qim::Picture::Create());
  qim::PictureOpenOptions options;
  options.loadMask = flags == 0 ? qim::kLoadDefault : qim::kLoadAll;
  options.progress = progress;
  options.progressData = progressData;
  error = picture->Open(file, options);
  // Returning here drops the only reference held in this function; Detach below gives that
  // reference to the caller instead.
  if (error != 0) return nullptr;
  DoICCConvert(picture.get());
  return picture.Detach();
}

qim::Picture* OpenImgFileThumb(const char16_t* path, SIZE& size) {
  return path ? ::OpenImgFileThumb(Utf8(path).c_str(), size) : nullptr;
}

// Fills size only when the picture could be opened; on failure the caller's value stays.
qim::Picture* OpenImgFileInfo(const char16_t* path, SIZE& size) {
  if (!path) return nullptr;
  qim::Picture* picture = ::OpenImgFileInfo(Utf8(path).c_str());
  if (picture) size = {picture->Width(), picture->Height()};
  return picture;
}

// Returns 0 on success, -1 without a picture, kErrBadParameter without a path, and otherwise the
// writer's own code.
int32_t SaveImgFile(qim::Picture* picture, const char16_t* path, int32_t format, const qim::JpegParam* formatParam,
                    int32_t progressMin, int32_t progressMax, qim::SaveProgressProc progress, void* progressData) {
  if (!picture) return -1;
  const std::string file = Utf8(path);
  if (file.empty()) return qim::codecs::kErrBadParameter;
  qim::PictureSaveOptions options;
  options.format = qim::codecs::ImageFormat(format);
  options.jpeg = formatParam;
  // An empty or reversed range, such as 0 to 0, means no progress reports: the callback is then
  // not handed on.
  if (progressMin < progressMax) {
    options.progressStart = progressMin;
    options.progressEnd = progressMax;
    options.progress = progress;
    options.callbackData = progressData;
  }
  // The properties are written into the caller's picture itself, so they remain there after the
  // save.
  if (format == kSaveJpeg) SetJpegProperties(*picture);
  if (format == kFormatTiff) picture->SetSaveOption(kSaveOptionTiff, 6);
  if (format == kFormatGif) picture->SetSaveOption(qim::kSaveOptionGifBits, 8);
  picture->SetSaveOption(qim::kSaveOptionExifThumbnail, 0);
  std::error_code ec;
  // Has to be asked before the save, which may create the file; afterwards a partial new file
  // could not be told from an older one.
  const bool existed = fs::exists(file, ec);
  const int32_t result = picture->Save(file, options);
  // The writer leaves an existing file as it was; that file is someone's picture.
  if (result != 0 && !existed) {
    // Removing the file can overwrite errno, so the writer's value is put back for a caller that
    // looks at it.
    const int why = errno;
    fs::remove(file, ec);
    errno = why;
  }
  return result;
}

// Returns 1 when the file is in place and 0 otherwise. The name must be a bare file name: one like
// a/b.jpg is refused, since it would lead out of the chosen folder.
int32_t ExportImage(qim::Picture* picture, const tagExportInfo& target, int32_t progressMin, int32_t progressMax,
                    qim::SaveProgressProc progress, void* progressData) {
  if (!picture || target.name.empty() || target.name.find(u'/') != std::u16string::npos) return 0;
  const fs::path folder(target.folder);
  const std::string name = qim::pc::ToUtf8(target.name);
  // Placed in the target folder so that the rename stays on one volume; a rename across volumes
  // fails.
  const fs::path temporary = folder / ".__tempSavFile";
  // The type is taken from the final name, as the temporary name says nothing about it.
  const int32_t format = Mac_FindSaveFileType(name.c_str());
  const std::u16string temporaryPath = qim::pc::ToUtf16(temporary.string());
  std::error_code ec;
  if (SaveImgFile(picture, temporaryPath.c_str(), format, nullptr, progressMin, progressMax, progress, progressData) !=
      0) {
    // SaveImgFile spares a file that existed before, so a temporary left by an earlier run has to
    // be removed here.
    fs::remove(temporary, ec);
    return 0;
  }
  fs::rename(temporary, folder / name, ec);  // replaces an existing file in one step
  if (ec) {
    fs::remove(temporary, ec);
    return 0;
  }
  return 1;
}

int PtInQimObj(const qim::Element* element, const POINT& point) {
  if (!element) return 0;
  // GetQimRect fills this in; it takes a non-const element, hence the cast.
  SRect32 rect{};
  GetQimRect(const_cast<qim::Element*>(element), rect);
  return Zov_PtInRect(&rect, point);
}

}  // namespace ordrel
