// The Java-applet web page export (format 5): for a page N.HTML (the name with "/" and "／"
// turned into "-"), the folder N_files beside it (N without its last extension) holding the
// panorama as "pano.jpg" and copies of "ptviewer.jar" and "quillora.GIF", and the page made
// from "ptviewer.html" (at most 8192 bytes; every "%s" becomes the folder's name, "%%" a
// "%"). The sources lie in the "PTView/" language folder; a missing archive or logo is
// skipped. A file that carries the folder's name is never replaced; a failed or cancelled
// export removes what it made. Main thread only.
#pragma once

#include <string>

#include "app/edit/webexport/created_files.h"
#include "app/edit/webexport/export_target.h"
#include "app/edit/webexport/progress_relay.h"
#include "qim/picture/picture.h"

inline constexpr size_t kPTViewerPageTemplateLimit = 8192;

// The whole export with the progress window; 1 on success, 0 on failure or cancel (failures
// other than a cancel are told with message 5). The cleaned name is written back into
// `target`.
int ExportPTViewer(qim::Picture* picture, ExportTarget* target);
// Copies the page template, the archive and the logo and fills the page; newly made files are
// recorded in `made` when given. 1, or 0 when the page could not be made or filled.
int ExportPTViewerHtml(const std::string& folder, const std::u16string& pageName, const std::string& filesFolder,
                       CreatedFiles* made = nullptr);

// The name with "/" and U+FF0F turned into "-".
std::u16string CleanPTViewerName(std::u16string name);
// The name without the text from its last "." on, followed by "_files".
std::u16string PTViewerFilesFolderName(const std::u16string& cleanedName);

// The relay of this exporter (progress and cancel flag of the JPEG save).
ExportProgressRelay& PTViewerProgressRelay();
