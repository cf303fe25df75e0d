// Entry points whose stages (alignment, blending, fine-tuning and
// seam editing) are not in the engine yet: each reports StitchErrFailed and
// changes nothing until its stage arrives.
#include "tessaro/tessaro.h"

extern "C" long PSAutoStitch(StitchHandle, long, long*, long*, unsigned char[][1024], DIBHandle*,
                             tagRECT**, long*, unsigned short***, long*, tagRECT*) {
    return StitchErrFailed;  // needs alignment and blending
}

extern "C" long PSAutoStitchBySpecifiedBrightness(StitchHandle, long, tagPOINT*, long*, long*,
                                                  unsigned char[][1024], DIBHandle*, tagRECT**,
                                                  long*, unsigned short***, long*, tagRECT*) {
    return StitchErrFailed;  // needs alignment and blending
}

extern "C" long PSAutoStyleStitch(StitchHandle, long, tagPOINT*, long*, long*,
                                  unsigned char[][1024], tagStitchStyle*, DIBHandle*, tagRECT*,
                                  tagRECT**, long*, unsigned short***, long*) {
    return StitchErrFailed;  // needs layout detection, alignment and blending
}

extern "C" long PSGetBestPoints(StitchHandle, tagPOINT, unsigned long, tagPOINT*) {
    return StitchErrFailed;  // needs the point twins of alignment
}

extern "C" long PSGetBestPointsEx(StitchHandle, tagPOINT, unsigned long, tagPOINT*, long*) {
    return StitchErrFailed;  // needs the point twins of alignment
}

extern "C" long PSFineTune(StitchHandle, tagPOINT*, tagPOINT, unsigned long, DIBHandle*,
                           tagRECT**, long*, unsigned short***, long*, tagRECT*) {
    return StitchErrFailed;  // needs motion estimation and blending
}

extern "C" long PSFineTuneEx(StitchHandle, tagPOINT*, long, tagPOINT, unsigned long, DIBHandle*,
                             tagRECT**, long*, unsigned short***, long*, tagRECT*) {
    return StitchErrFailed;  // needs motion estimation and blending
}

extern "C" long PSAdjustPath(StitchHandle, tagPOINT, unsigned long, tagPOINT*, long, long*,
                             void**, DIBHandle*) {
    return StitchErrFailed;  // needs the seam search and blending
}
