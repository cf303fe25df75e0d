// The two halves of MM_FillVideoFrameDib, for a reader that decodes on one thread and converts
// on another: the first touches only the movie's decoding, the second only its conversion.
#pragma once

#include "platform/media/movie.h"

struct AVFrame;

namespace platform::media {

// The decoded frame shown at a time, referenced (not copied) into `into`, which drops what it
// held. kMediaOk; kMediaNoFrame when there is none, kMediaNoMemory.
int TakeFrameAt(Movie* movie, long timeMs, AVFrame* into);
// A decoded frame of the movie as MM_FillVideoFrameDib writes it, with its results.
int FillDibFromFrame(Movie* movie, const AVFrame* frame, char** dib);

}  // namespace platform::media
