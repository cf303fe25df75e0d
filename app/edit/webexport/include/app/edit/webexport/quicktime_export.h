// The QuickTime VR hand-off (format 4): the panorama turned by 90 degrees, its height (the
// former width) cut down to a multiple of 24 pixels keeping the top rows, written as the
// hidden BMP ".<name without extension>.bmp" beside the chosen movie file, and opened with the
// movie builder "Dorvex.app" among the bundle's resources, which makes the movie. The program
// neither waits for the builder nor deletes the BMP once the builder has it. An existing
// movie file is never deleted. Main thread only.
#pragma once

#include <string>

#include "app/edit/webexport/export_target.h"
#include "qim/picture/picture.h"

// 1 when the BMP was written and the builder started; 0 otherwise (with message 5 unless the
// picture could not be copied or turned). When the builder is missing or does not start, the
// BMP is removed again.
int ExportQuickTime(qim::Picture* picture, ExportTarget* target);

// "." + the name without its extension (and without a trailing "/") + ".bmp".
std::u16string QuickTimeHandOffName(const std::u16string& targetName);
// Where the movie builder lies: <bundle>/Contents/Resources/Dorvex.app ("" without a bundle).
std::string MovieBuilderPath();
