/*
 * Opens, measures and saves pictures through the toolkit's Picture class, and exports them so that
 * the chosen file is replaced by a complete one or not at all. The opening functions share
 * OpenWith and differ in the options they pass. Saving meets in SaveImgFile, which adds the
 * metadata; layers go through it inside a picture made for the purpose, and exports through a
 * temporary file that is renamed at the end. The format of an export follows from the extension of
 * its name. The settings decide whether a JPEG gets an embedded thumbnail.
 */
#include "app/shell/imagefiles/image_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "app/shared/fit_geometry.h"
#include "app/shell/pictures/picture_ops.h"
#include "app/shell/settings/setting.h"
#include "platform/mac/leftovers.h"
#include "platform/mac/write_errors.h"
#include "qim/picture/property_ids.h"

namespace fs = std::filesystem;
using qim::Layer;
using qim::Picture;

namespace {

// The same numbers as the codes Mac_FindSaveFileType returns, so its result can be compared with
// them directly.
constexpr int32_t kFormatJpeg = 1;
constexpr int32_t kFormatTiff = 3;
constexpr int32_t kFormatGif = 4;
constexpr int32_t kErrMissingFile = -40;
constexpr int32_t kDefaultDpi = 300;
constexpr int32_t kTorvaThumbnailBox = 640;
constexpr char16_t kSoftware[] = u"Zovanta Quillora 5";

Picture* OpenWith(const char* path, const qim::PictureOpenOptions& options, long* error) {
  // Set before the checks, so that a null path or a folder is reported as a missing file; the
  // result of the open replaces it later.
  if (error) *error = kErrMissingFile;
  std::error_code ec;
  if (!path || !fs::is_regular_file(path, ec)) return nullptr;
  Picture* picture = Picture::Create();
  if (!picture) return nullptr;
  const int result = picture->Open(path, options);
  if (error) *error = result;
  if (result != 0) {
    // A failed open gives back its reference here, so callers have nothing to release when they
    // get null.
    picture->Release();
    return nullptr;
  }
  return picture;
}

void SetTextProperty(Picture& picture, int32_t id, std::u16string_view text) {
  // The exact length: no half terminator byte.
  picture.SetProperty(id, text.data(), int32_t(text.size() * 2));
}

// Writes the EXIF form of a date, with colons in the date too. tm_year counts from 1900 and tm_mon
// from 0, hence the additions. localtime_r fills a local struct, so savers on several threads do
// not share a result.
std::u16string LocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::u16string(text, text + std::strlen(text));
}

// A plain cast: the program's codes and the codec's enum must keep the same values. An unknown
// extension passes through as -1, and callers ask IsWritableFormat before using the result.
qim::codecs::ImageFormat ToImageFormat(int32_t format) {
  return qim::codecs::ImageFormat(format);
}

std::string Utf8(const std::u16string& text) {
  return fs::path(text).string();
}

// Shared by the making and the removing of temporaries, so both must change together. With 15
// characters here, 8 hex digits and a terminator, a name takes 24 of the 40 bytes in the buffer
// below.
constexpr std::string_view kExportTemporaryPrefix = ".__tempSavFile-";

// A new, empty file of a name nobody else has in `folder`; empty when none can be made.
std::string CreateUniqueTemporary(const std::string& folder) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%08x", kExportTemporaryPrefix.data(), unsigned(random()));
    const std::string path = (fs::path(folder) / name).string();
    // O_EXCL makes the open fail when the name exists, so two exports running at once cannot get
    // the same file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // A name already taken is worth another try; a full disk or a missing permission would fail
    // again. The caller reads errno after an empty result.
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

Picture* OpenImgFile(const char* path, long* error, long loadAll, qim::OpenProgressProc progress, void* progressData,
                     long decode) {
  qim::PictureOpenOptions options;
  options.loadMask = loadAll ? qim::kLoadAll : qim::kLoadDefault;
  // With `decode` 0 the mode is 0 as well, neither the full open nor the information mode.
  options.mode = decode ? qim::kOpenFull : 0;
  options.progress = progress;
  options.progressData = progressData;
  Picture* picture = OpenWith(path, options, error);
  if (picture) DoICCConvert(picture);
  return picture;
}

Picture* OpenImgFileInfo(const char* path) {
  qim::PictureOpenOptions options;
  options.mode = qim::kOpenInformation;
  return OpenWith(path, options, nullptr);
}

void GetImgFileDpiInfo(const char* path, int32_t* xDpi, int32_t* yDpi) {
  qim::Ref<Picture> picture(OpenImgFileInfo(path));
  if (!picture) return;
  // Rounded: BMP keeps pixels per metre, and 300 dpi comes back as 299.99.
  int32_t x = int32_t(std::lround(picture->GetXDpi())), y = int32_t(std::lround(picture->GetYDpi()));
  // One missing value replaces both: 72 by 0 becomes 300 by 300 and not 72 by 300. The test comes
  // after the rounding, so 0.4 counts as missing.
  if (x == 0 || y == 0) x = y = kDefaultDpi;
  if (xDpi) *xDpi = x;
  if (yDpi) *yDpi = y;
}

SIZE GetImgFileDimension(const char* path) {
  qim::Ref<Picture> picture(OpenImgFileInfo(path));
  return picture ? SIZE{picture->Width(), picture->Height()} : SIZE{};
}

Picture* OpenFileThumbBase(const char* path, SIZE box) {
  qim::PictureOpenOptions options;
  options.mode = qim::kOpenThumbnail;
  options.thumbWidth = box.cx;
  options.thumbHeight = box.cy;
  Picture* picture = OpenWith(path, options, nullptr);
  // Converted as the whole photo is, so a thumbnail never differs in colour from its photo.
  if (picture) DoICCConvert(picture);
  return picture;
}

// TIFF thumbnails would come from the image-reader plug-in on a new enough toolbox; there is
// none here (version 0), so every format takes the toolkit's thumbnail mode.
Picture* OpenImgFileThumb(const char* path, SIZE box) {
  return OpenFileThumbBase(path, box);
}

void DoICCConvert(Picture* picture) {
  if (!picture || picture->GetColorInfo() <= 0) return;
  picture->ConvertToSrgb();
}

void AddExifInfo_HUMB(Picture* picture, int32_t maxWidth, int32_t maxHeight) {
  if (!picture) return;
  int32_t width = 0, height = 0;
  GetFitInSize(maxWidth, maxHeight, picture->Width(), picture->Height(), width, height);
  // A box or picture without area gives no thumbnail, and the picture is left unchanged.
  if (width <= 0 || height <= 0) return;
  qim::Ref<Picture> small(ResamplePic(picture, width, height, 2));
  Layer* layer = small ? small->GetLayer(1) : nullptr;
  if (!layer) return;
  // Rows of 24-bit pixels padded to a multiple of 4 bytes: 641 pixels take 1923 bytes, (15384 +
  // 31) / 32 = 481 words, so the stride is 1924.
  const int32_t stride = ((width * 24 + 31) / 32) * 4;
  std::vector<uint8_t> pixels(size_t(stride) * height);
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = pixels.data();
  buffer.rect = {0, 0, width, height};
  buffer.bitsPerPixel = 24;
  buffer.rowStep = stride;
  if (!layer->GetPixels(buffer)) return;
  qim::ExifThumbnailDescriptor descriptor;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.stride = stride;
  descriptor.pixels = pixels.data();
  picture->SetProperty(qim::kPropExifThumbnail, &descriptor, 4);
}

int32_t SaveImgFile(Picture* picture, const char* path, int32_t format, const qim::JpegParam* jpeg,
                    int32_t progressStart, int32_t progressEnd, qim::SaveProgressProc progress,
                    qim::SaveAbortProc abort, void* callbackData) {
  if (!picture) return -1;
  if (!path) return qim::codecs::kErrBadParameter;
  // Refused before anything is written, so a file of that name stays as it was.
  if (!qim::codecs::IsWritableFormat(ToImageFormat(format))) return qim::codecs::kErrFormatNotWritable;
  qim::PictureSaveOptions options;
  options.format = ToImageFormat(format);
  // An empty range, such as the default 0 to 0, switches off the abort callback along with the
  // progress: a save that must be cancellable needs a start below its end.
  if (progressStart < progressEnd) {
    options.progressStart = progressStart;
    options.progressEnd = progressEnd;
    options.progress = progress;
    options.abort = abort;
    options.callbackData = callbackData;
  }
  options.jpeg = jpeg;
  if (format == kFormatGif) picture->SetSaveOption(qim::kSaveOptionGifBits, 8);
  // The software, the date and the thumbnail are set on the caller's picture, not on a copy, so
  // they stay there after the save.
  if (format == kFormatJpeg || format == kFormatTiff) SetTextProperty(*picture, qim::kPropSoftware, kSoftware);
  if (format == kFormatJpeg) SetTextProperty(*picture, qim::kPropDateTime, LocalDateTime());
  if (format == kFormatJpeg && g_setting.IsSupportTorva()) {
    picture->SetSaveOption(qim::kSaveOptionExifThumbnail, 1);
    AddExifInfo_HUMB(picture, kTorvaThumbnailBox, kTorvaThumbnailBox);
  } else {
    // Written in both branches, so that a thumbnail option set by an earlier save of the same
    // picture does not carry over to this one.
    picture->SetSaveOption(qim::kSaveOptionExifThumbnail, 0);
  }
  const int result = picture->Save(path, options);
  // Removes whatever stands at `path`, including a file that was there before the save. Exporting
  // over an existing file therefore goes through a temporary one. The removal has its own error
  // variable, so the writer's code is what the caller gets.
  if (result != 0) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  return result;
}

int32_t SaveLayerToFile(Layer* layer, const char* path, int32_t format, const qim::JpegParam* jpeg) {
  if (!layer || layer->GetRect().IsEmpty()) return 0;
  const qim::QimRect old = layer->GetRect();
  qim::Ref<Picture> picture(Picture::Create(old.Width(), old.Height()));
  if (!picture) return 0;
  layer->Retain();  // the picture takes this reference; the caller keeps its own
  // The temporary picture is just as large as the layer, so the layer has to sit at its origin:
  // one at {100, 50, 300, 200} moves to {0, 0, 200, 150} for the save.
  layer->SetRect({0, 0, old.Width(), old.Height()});
  if (!picture->InsertLayer(1, layer)) {
    layer->SetRect(old);
    layer->Release();
    return 0;
  }
  const int32_t result = SaveImgFile(picture.get(), path, format, jpeg);
  // Taken out before the picture goes, and the reference handed back is released, which balances
  // the Retain above. This and the next line run whether the save worked or not, so the caller
  // gets its layer back in place.
  if (Layer* removed = picture->RemoveLayer(1, layer)) removed->Release();
  layer->SetRect(old);
  return result == 0 ? 1 : 0;
}

int32_t Mac_FindSaveFileType(const char* nameOrPath) {
  if (!nameOrPath) return -1;
  // Cut to the file name first, so "/home/me.d/pano" has no dot to find and gives -1. A name that
  // is nothing but ".jpg" does count as JPEG.
  const std::string name = fs::path(nameOrPath).filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return -1;
  std::string extension = name.substr(dot + 1);
  // The cast matters for bytes of UTF-8 above 127: as negative values they would be undefined for
  // toupper.
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  static const struct {
    const char* extension;
    int32_t code;
  } kTable[] = {{"JPG", 1}, {"BMP", 2}, {"TIF", 3},  {"GIF", 4},  {"PCX", 5}, {"PNG", 6}, {"TGA", 7},
                {"PSF", 8}, {"PSD", 9}, {"FPX", 10}, {"JPEG", 1}, {"DIB", 2}, {"TIFF", 3}};
  for (const auto& entry : kTable)
    if (extension == entry.extension) return entry.code;
  return -1;
}

int32_t ExportThroughTemporary(Picture* picture, const tagExportInfo& info, const qim::JpegParam* jpeg,
                               int32_t progressStart, int32_t progressEnd, qim::SaveProgressProc progress,
                               qim::SaveAbortProc abort, void* callbackData, std::string* target) {
  *target = (fs::path(info.folder) / fs::path(info.name)).string();
  // A slash in the name would lead out of the chosen folder.
  if (!picture || info.name.empty() || info.name.find(u'/') != std::u16string::npos)
    return qim::codecs::kErrBadParameter;
  // A name the folder cannot take is told before the picture is encoded, not after.
  const long longestName = ::pathconf(info.folder.c_str(), _PC_NAME_MAX);
  // The length counts UTF-8 bytes, not characters, so an accented letter can take two or more.
  // When pathconf gives no limit, NAME_MAX stands in. PATH_MAX includes the terminator, hence the
  // `>=`.
  if (Utf8(info.name).size() > size_t(longestName > 0 ? longestName : NAME_MAX) || target->size() >= PATH_MAX)
    return qim::codecs::kErrNameTooLong;
  const int32_t format = Mac_FindSaveFileType(Utf8(info.name).c_str());
  if (!qim::codecs::IsWritableFormat(ToImageFormat(format))) return qim::codecs::kErrFormatNotWritable;
  // The program's start is the limit, so a temporary that another export of this run is still
  // writing is newer and stays.
  RemoveExportTemporaries(info.folder, platform::mac::ProgramStartTime());
  const std::string temporary = CreateUniqueTemporary(info.folder);
  if (temporary.empty()) return platform::mac::WriteErrorFromErrno(errno);
  // The format comes from the final name, because the temporary name has no extension to tell it.
  const int32_t result =
      SaveImgFile(picture, temporary.c_str(), format, jpeg, progressStart, progressEnd, progress, abort, callbackData);
  std::error_code ec;
  if (result != 0) {
    fs::remove(temporary, ec);
    return result;
  }
  fs::rename(temporary, *target, ec);  // replaces an existing file in one step
  if (ec) {
    // Kept before the removal, which writes its own outcome into `ec`.
    const int failure = ec.value();
    fs::remove(temporary, ec);
    return platform::mac::WriteErrorFromErrno(failure);
  }
  return 0;
}

int RemoveExportTemporaries(const std::string& folder, std::time_t before) {
  return platform::mac::RemoveOldFiles(folder, before, [](std::string_view name) {
    // The position is held to the name's length because substr throws beyond it, and short names
    // turn up in any folder. A match needs exactly 8 lower-case hex digits after the prefix, as
    // "%08x" writes them; other files are left alone.
    const std::string_view suffix = name.substr(std::min(name.size(), kExportTemporaryPrefix.size()));
    return name.starts_with(kExportTemporaryPrefix) && suffix.size() == 8 &&
           suffix.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  });
}

bool ExportImageEX(Picture* picture, const tagExportInfo& info, const qim::JpegParam* jpeg, int32_t progressStart,
                   int32_t progressEnd, qim::SaveProgressProc progress, qim::SaveAbortProc abort, void* callbackData) {
  std::string target;
  // The result code and the path are dropped, so a cancel and a failure look the same to the
  // caller.
  return ExportThroughTemporary(picture, info, jpeg, progressStart, progressEnd, progress, abort, callbackData,
                                &target) == 0;
}
