// The files of the frames a selection keeps: 24-bit BMPs named "Selectd.bmp", "Selectd_1.bmp"
// ... in "QUV_Tmp5" of the temporary-items folder, optionally enlarged twice by the frame
// enlarger first, each with a thumbnail for the frame bin. Main thread.
#pragma once

#include <vector>

#include "murella/murella.h"
#include "qim/strings/qim_string.h"

class CThumbnail;

namespace sprocka {

inline constexpr int kThumbnailBox = 100;

// The frames' folder with a trailing "/", made when missing and emptied of the image files
// an earlier run left; empty when there is no temporary-items folder. Always 1.
int GetVideoTempFolder(CQimStringW* folder);

// Saves the frame (enlarged when asked) as the next free "Selectd" BMP of `folder`, appends
// its path and, with a list, a thumbnail of at most 100 x 100 holding the path in a new
// image record (owned by whoever deletes the thumbnail). 1 saved, 0 failed.
int DoSelectedPictures(DIBHandle frame, int superResolution, const char16_t* folder,
                       std::vector<CThumbnail*>* thumbnails, std::vector<CQimStringW>& paths, int unused);

// A new frame of twice the width and height, cut to even sides first when they are odd; null
// when it cannot be made.
DIBHandle EnlargedFrame(DIBHandle frame);
// The frame file at `path` replaced by its enlargement. 1 done, 0 failed (the file as it was).
int EnlargeFrameFile(const CQimStringW& path);

// A new frame of twice the width and height (both must be even), or null. The enlarger's
// trained tables come from the plug-in bundle's resource "UFile" of type "sddat".
DIBHandle _SuperResolution(DIBHandle frame);
// A new 24-bit copy cut to an even width and height, or null.
DIBHandle ConverDibToEven(DIBHandle frame);

// Deletes a thumbnail made here together with its image record.
void DeleteFrameThumbnail(CThumbnail* thumbnail);

}  // namespace sprocka
