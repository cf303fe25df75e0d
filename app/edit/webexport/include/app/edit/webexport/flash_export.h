// The Flash web page export (format 6): a movie N.swf made from the template movie
// "Template1.dat" with the panorama in place of its picture, and the page N.HTML made from
// "Template0.dat" (at most 4096 bytes of text) with the movie's name in place of every
// "%s", beside it. Both templates come from the "FLASH/" language folder. A failed or
// cancelled export leaves none of the files it made behind; files are replaced only by
// complete ones. Main thread only.
#pragma once

#include "app/edit/webexport/export_target.h"
#include "app/edit/webexport/progress_relay.h"
#include "qim/picture/picture.h"

inline constexpr size_t kFlashPageTemplateLimit = 4096;

// The whole export with the progress window; 1 on success, 0 on failure or cancel (failures
// other than a cancel or a broken template are told with message 5).
int ExportFlash(qim::Picture* picture, ExportTarget* target);
// The movie: the picture as a JPEG ("TempQUV.JPG" in the temporary-items folder, removed
// afterwards) put into a copy of the template. 1 or 0.
int ExportSwf(const char* swfPath, const char* templatePath, qim::Picture* picture);
// The page; the name put in is HTML-escaped. 1 or 0.
int ExportSwfHtm(const char* pagePath, const char* templatePath);

// The relay of this exporter (progress and cancel flag of the JPEG save).
ExportProgressRelay& FlashProgressRelay();
