// What the photo step needs to know of a file or a plug-in: whether a file is a photo, a
// video or something else (by its extension), where a plug-in bundle lies, which photo
// counts a tile grid takes, and the two corrections applied to a video mosaic.
#pragma once

#include "qim/strings/qim_string.h"

#include <cstddef>
#include <vector>

namespace platform::mac {
class Bundle;
}

using DIBHandle = char**;

enum enQUVFileType { QUV_FILE_PHOTO = 0, QUV_FILE_VIDEO = 1, QUV_FILE_OTHER = 2 };

namespace QUVFUNCTION {

// Units of the path buffer GetPlugInFullPath fills, the zero included.
inline constexpr std::size_t kPlugInPathCapacity = 1024;

// <bundle>/Contents/PlugIns/<name> into `path` (kPlugInPathCapacity units) and returns it;
// null when an argument is null, no such plug-in exists or its path does not fit (its
// UTF-8 form in 1024 bytes).
char16_t* GetPlugInFullPath(const platform::mac::Bundle* bundle, const char16_t* name, char16_t* path);

// Appends one entry per element of a ";"-separated pattern list ("*.jpg;*.tif;"): the element
// from its first "." on (at most 1024 units), so "*.jpg" gives ".jpg"; an element without "."
// gives none. Returns the list's new size; 0 for a null list.
std::size_t GetSupportFileExt(std::vector<CQimStringW>& extensions, const char16_t* list);

// By the extension of the file name (from its last "."), ignoring case, against the
// classification lists of file_extensions.h: photo (camera raw included), video, else other.
enQUVFileType JudgeFileType(const char16_t* path);
// 1 for a photo or a video, else 0.
long IsSupportOpenAllMediaFile(const char16_t* path);

// Corrects the exposure of a packed DIB in place (a 1 MB pool serves the correction); a DIB
// whose header does not match its block is left alone. Always 0.
long AutoExpoSual(DIBHandle dib);
// Sharpens a packed 24-bit DIB in place at the settings' level; 1 when done, 0 for a DIB of
// another depth, one that does not match its block, or a failed sharpening.
long Sharpness(DIBHandle dib);

}  // namespace QUVFUNCTION

// 1 for the photo counts a tile grid takes (4, 6, 8, 9, 12, 16), else 0.
long NumCanBeTileStitch(long count);
