// Image files: opening pictures (whole, information only, thumbnails), saving them with the
// program's metadata, exporting through a temporary file, rotating pictures and photo files,
// and asking for a panorama to open. Paths are UTF-8. Main thread for everything that shows a
// dialog or a box; the rest works on any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "app/shared/geometry_types.h"
#include "app/shell/navdialogs/nav_format.h"
#include "qim/picture/picture.h"

// A new picture (one reference) or null; `error` gets the open result (0, -40 for a missing
// file, or the decoder's code). `loadAll` and `decode` as the callers pass them (0 and 1).
qim::Picture* OpenImgFile(const char* path, long* error, long loadAll = 0, qim::OpenProgressProc progress = nullptr,
                          void* progressData = nullptr, long decode = 1);
// Size, resolution and metadata without pixels; null when the file cannot be read.
qim::Picture* OpenImgFileInfo(const char* path);
// Dots per inch of the file; 300 for both when either is 0. Outputs untouched when the file
// cannot be read.
void GetImgFileDpiInfo(const char* path, int32_t* xDpi, int32_t* yDpi);
SIZE GetImgFileDimension(const char* path);
// A thumbnail fitting the box, or null; its colours converted as OpenImgFile's are.
qim::Picture* OpenFileThumbBase(const char* path, SIZE box);
qim::Picture* OpenImgFileThumb(const char* path, SIZE box);
// Converts the pixels of a picture that embeds a colour profile to sRGB in place. Pictures
// without one, or with an sRGB one, keep every byte; a profile that cannot be read leaves the
// pixels as decoded and is said once in the log.
void DoICCConvert(qim::Picture* picture);

// Writes the picture in format `format` (the codes of Mac_FindSaveFileType) with the
// program's metadata: JPEG the software and the date, TIFF the software, and for JPEG with
// the camera-maker support an embedded thumbnail of at most 640 x 640. 0, -1 for a null
// picture, or the writer's code; a failed save leaves no file of that name behind.
int32_t SaveImgFile(qim::Picture* picture, const char* path, int32_t format, const qim::JpegParam* jpeg,
                    int32_t progressStart = 0, int32_t progressEnd = 0, qim::SaveProgressProc progress = nullptr,
                    qim::SaveAbortProc abort = nullptr, void* callbackData = nullptr);
// The layer alone as a file; the layer stays the caller's, where it was. 1 or 0.
int32_t SaveLayerToFile(qim::Layer* layer, const char* path, int32_t format, const qim::JpegParam* jpeg);
// A reduced copy of the picture (the longer side `maxWidth`) as its embedded EXIF thumbnail.
void AddExifInfo_HUMB(qim::Picture* picture, int32_t maxWidth, int32_t maxHeight);
// The writer's format code by the extension after the last "." of the file name (not of a
// folder), case-insensitive: .JPG/.JPEG 1, .BMP/.DIB 2, .TIF/.TIFF 3, .GIF 4, .PCX 5, .PNG 6,
// .TGA 7, .PSF 8, .PSD 9, .FPX 10; -1 otherwise.
int32_t Mac_FindSaveFileType(const char* nameOrPath);

// Where an export goes: the folder, the name, the format index of the save dialog and
// whether the extension is hidden (kept; hiding extensions means nothing here).
struct tagExportInfo {
  std::string folder;
  std::u16string name;
  int32_t formatIndex = 0;
  bool hideExtension = false;
};

// Saves into a new temporary file of the destination folder, then puts it in place of any
// file of the chosen name: an existing file is only replaced by a complete one. ExportImage
// tells the user of a failure (not of a cancel) and announces a JPEG to the camera maker's
// viewer; ExportImageEX shows nothing.
bool ExportImage(qim::Picture* picture, const tagExportInfo& info, int32_t progressStart = 0, int32_t progressEnd = 0,
                 qim::SaveProgressProc progress = nullptr, qim::SaveAbortProc abort = nullptr,
                 void* callbackData = nullptr);
bool ExportImageEX(qim::Picture* picture, const tagExportInfo& info, const qim::JpegParam* jpeg,
                   int32_t progressStart = 0, int32_t progressEnd = 0, qim::SaveProgressProc progress = nullptr,
                   qim::SaveAbortProc abort = nullptr, void* callbackData = nullptr);
// The export behind both, with its result: 0 when the file is in place; otherwise -30 for a
// cancel, a write error code of platform/mac/write_errors.h (a full disk, no permission, a
// name too long, a folder gone) or the writer's own code, and any file of the chosen name is
// as it was. `target` receives the path written or meant.
int32_t ExportThroughTemporary(qim::Picture* picture, const tagExportInfo& info, const qim::JpegParam* jpeg,
                               int32_t progressStart, int32_t progressEnd, qim::SaveProgressProc progress,
                               qim::SaveAbortProc abort, void* callbackData, std::string* target);
// Removes the export temporaries in `folder` (regular files of this user) last changed before
// `before`: those of an export killed while it wrote. An export does so in its folder for
// the ones older than this program. Returns how many were removed.
int RemoveExportTemporaries(const std::string& folder, std::time_t before);
// Runs the save dialog over the main window; true with `info` filled when the user confirmed.
bool Mac_GetExportFileName(const char* startFolder, const tagNavFormat* formats, int32_t count, int32_t defaultIndex,
                           const char16_t* defaultName, tagExportInfo* info);

// Turns the picture counter-clockwise by `angle` degrees in place; 0 for a null picture,
// angle 0 or a failure.
int32_t RotatePic(qim::Picture* picture, int32_t angle);
// Turns a picture upright by its EXIF orientation: 1 for 0 and 1; the mirrored orientations
// (2, 4, 5, 7) fail because FlipPic does nothing; 0 above 8.
int32_t RotateEXIFPic(qim::Picture* picture, int32_t orientation);
int32_t FlipPic(qim::Picture* picture, bool horizontal);
// Rotates a photo file by `angle` (a multiple of 90) in its own format, keeping its EXIF
// (orientation normal, dimensions swapped) and writing JPEG at quality 95. BMP and the other
// writable formats go ahead; an unknown extension shows the error box and leaves the file.
bool LossyRotate(const char* path, int32_t angle, int32_t* out);

enum rotate_warning : int32_t {
  kRotateWarningOpen = 0,
  kRotateWarningLossy = 1,
  kRotateWarningFormat = 2,
  kRotateWarningLossless = 3,
  kRotateWarningSave = 4,
  kRotateWarningMemory = 5,
};
// 1 go ahead without a box, 2 a box was shown, 0 an unknown kind.
int32_t PopupRotWarningDlg(int32_t kind, const char16_t* fileName);
// The texts of the ids joined by blank lines, the file name put into the first one's "%s"
// (as text, never as a format). delete[] the result; null when count < 1, the name is null
// or the first text does not load.
char16_t* CombineMultiLineFromResource(const int32_t* ids, int32_t count, const char16_t* fileName);

// Asks for a panorama file in the last open folder; 1 with its path (at most 1023 bytes) in
// `path` and the folder remembered, else 0.
int32_t OpenPanorama(char* path);
