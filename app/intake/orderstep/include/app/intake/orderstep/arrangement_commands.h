// What the order step and the tile step do alike: the stitch with its progress and its
// hand-off to the result view, opening a panorama instead, the menu masks and the
// properties of the current photo. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/shell/pictures/dib.h"

class CThumbnail;

namespace intake {

// Holds (true) or releases (false) the step's thumbnail cache thread: forbid resuming and
// pause, or allow resuming and resume.
using CacheHold = std::function<void(bool hold)>;

// The grid a row or a circle is stitched as (one row of all photos), or a vertical panorama
// (type 3, one column).
void StripGrid(int32_t panoramaType, long count, long& columns, long& rows);

// Stitches the engine's photos as `columns` x `rows` with the progress dialog (cancel
// allowed), the cache held meanwhile. A result enters the result view panel `viewFor(result)`
// picks; a failure or cancel (reported by the stitcher) leaves string 20 with the count in the
// status bar. A view that cannot show the result sends the user back to the photo step.
void StitchIntoResultView(long columns, long rows, int32_t count, const CacheHold& hold,
                          const std::function<int32_t(DIBHandle)>& viewFor);

// Menu command 12: a panorama file goes to the result view instead, the cache held while the
// file is opened.
void OpenPanoramaHeld(const CacheHold& hold);

// Command -1: the commands the arrangement steps do not offer are cleared from both masks;
// while an element holds the mouse capture, Start over and Open panorama too.
void ClearArrangementMasks(intptr_t firstMask, intptr_t secondMask);

// Command 21 on the current photo: message 183 when its file is gone.
void CheckPhotoProperties(const CThumbnail* current, const CacheHold& hold);

}  // namespace intake
