// Thumbnails of the browser's cells: photos decoded at thumbnail size, videos as a film icon,
// folders as a folder icon.
#pragma once

#include "browser_model.h"
#include "gallivo/browser_records.h"
#include "qim/picture/picture.h"

namespace browser {

// A picture that fits in side x side; null when the photo cannot be read.
qim::Ref<qim::Picture> MakeThumbnail(const BrowserFile& file, int32_t side);
// A folder: a tab over a body, in the yellow of desktop file managers.
qim::Ref<qim::Picture> FolderIcon(int32_t side);
// Fills width, height and pixels of the record; false when there is no thumbnail.
bool FillThumbRecord(const BrowserFile& file, Tarvel::BrowserThumbRecord& record);

}  // namespace browser
