// `tessaro-stitch stitch`, `finetune` and `seam`: photos in, panorama out.
// stitch prints the canvas, crop, overlaps, seams and time and ends with
// "panorama=<width>x<height> images=<used>/<given> seconds=<t> matched=<measured>/<pairs>"
// (pairs the engine could not measure are warned about by name); finetune and
// seam stitch first, then re-stitch with the given point pairs or re-route
// one seam through a point, and write the new result.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

struct StitchRequest {
    tagStitchStyle style = STITCH_HORIZONTAL;
    bool autoStyle = false;
    long lensSelector = 0;  // 0 normal, 1 telephoto, 2 wide-angle
    tagStitchOutputSize size = OUTPUT_FULL;
    bool crop = true;
    std::vector<std::string> photos;
    std::string output;
    // The pair that finetune and seam work on: cell and its right (or lower) neighbour.
    tagPOINT cell{0, 0};
    bool right = true;
    std::vector<tagPOINT> pairs;       // finetune: full-resolution points, cell then neighbour
    std::vector<tagPOINT> seamPoints;  // seam: control, start, end (-1,-1 = not given)
};

enum class StitchMode { kStitch, kFineTune, kSeam };

// Parses the sub-command's arguments; false with a message on err.
bool ParseStitchArguments(StitchMode mode, int argc, char** argv, StitchRequest& request,
                          std::ostream& err);
int RunStitch(StitchMode mode, const StitchRequest& request, std::ostream& out, std::ostream& err,
              bool showProgress);
int StitchMain(StitchMode mode, int argc, char** argv);
// Writes the part crop (DIB rows, bottom-up) of a packed 24-bit DIB; the
// format follows the file's extension. 0 or the writer's error. The crop's
// rows are left upside down in the DIB: write it last.
int WriteDibFile(const std::string& path, DIBHandle dib, const tagRECT* crop);
