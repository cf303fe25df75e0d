// The export behind ExportImage and ExportImageEX, with its result code.
#pragma once

#include <string>

#include "app/shell/imagefiles/image_files.h"

// 0 when the file is in place; otherwise the writer's code (-30 for a cancel) or a file
// error, and any file of the chosen name is as it was.
int32_t ExportThroughTemporary(qim::Picture* picture, const tagExportInfo& info, const qim::JpegParam* jpeg,
                               int32_t progressStart, int32_t progressEnd, qim::SaveProgressProc progress,
                               qim::SaveAbortProc abort, void* callbackData, std::string* target);
