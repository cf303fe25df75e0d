// Handing a finished render to the host, shared by the stitch and fine-tune
// entry points.
#pragma once

#include "tessaro/tessaro.h"

struct CStitchOptions;

// result, crop, overlaps and dividing paths; with paths, the grid and the
// used images in order when the stitch changed the grid (always with
// alwaysGrid). A telephoto render gives empty overlap and path lists and,
// without alwaysGrid, leaves grid and paths alone.
void DeliverResults(CStitchOptions* o, bool alwaysGrid, long oldCols, long oldRows, long* cols,
                    long* rows, unsigned char paths[][1024], DIBHandle* result, tagRECT** overlaps,
                    long* overlapCount, unsigned short*** dividingPaths, long* dividingPathCount,
                    tagRECT* crop);
// Gives back the levels and files of the images a stitch dropped.
void DeleteMemoryForAutoStitch(CStitchOptions* o, long oldCols, long oldRows);
