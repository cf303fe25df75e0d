// Ordrel's picture files: opening, thumbnails and sizes through the shell's readers, and
// saving JPEGs with the EXIF fields a print laboratory reads. Paths are UTF-16. Every
// picture returned carries one reference for the caller.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "app/shell/imagefiles/image_files.h"
#include "qim/element.h"
#include "qim/picture/picture.h"

namespace ordrel {

inline constexpr int32_t kSaveJpeg = 1;
inline constexpr const char16_t* kSoftwareName = u"Zovanta Quillora 5";

// The whole picture, or null with error set: -40 for a missing file, else the reader's code.
// flags 0 asks for the default layers, any other value for all; option is accepted for
// callers (the readers need no option).
qim::Picture* OpenImgFile(const char16_t* path, long& error, int flags = 0, qim::OpenProgressProc progress = nullptr,
                          void* progressData = nullptr, int option = 0);
// A thumbnail fitting size, or null.
qim::Picture* OpenImgFileThumb(const char16_t* path, SIZE& size);
// Size and metadata without pixels, or null; size gets the pixel size when the file reads.
qim::Picture* OpenImgFileInfo(const char16_t* path, SIZE& size);

// Saves the picture in a writer format (1 JPEG: with the software, the date and time, 300
// dpi, its pixel size and the EXIF version fields). The progress callbacks are used only when
// progressMin < progressMax. -1 for a null picture, 0, or the writer's code (with errno
// telling why for an I/O failure). A failed save leaves a file that existed before as it
// was and removes only one it made. The picture's metadata keeps what was set.
int32_t SaveImgFile(qim::Picture* picture, const char16_t* path, int32_t format,
                    const qim::JpegParam* formatParam = nullptr, int32_t progressMin = 0, int32_t progressMax = 0,
                    qim::SaveProgressProc progress = nullptr, void* progressData = nullptr);

// Saves into ".__tempSavFile" of the target folder, then renames it to the target name (an
// existing file of that name is replaced only by a complete one). 1, or 0 on any failure.
int32_t ExportImage(qim::Picture* picture, const tagExportInfo& target, int32_t progressMin = 0,
                    int32_t progressMax = 0, qim::SaveProgressProc progress = nullptr, void* progressData = nullptr);

// 1 when point (window coordinates) lies inside the element; 0 otherwise or for null.
int PtInQimObj(const qim::Element* element, const POINT& point);

}  // namespace ordrel
