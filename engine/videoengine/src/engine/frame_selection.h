// Frame selection by global motion: which of the sampled frames a host keeps, so that
// consecutive kept frames overlap by about half (a third for down-scaled frames).
//
// Motion is the displacement of the content in whole pixels of the working frame; x grows
// to the right, y with the row index of the bottom-up DIB (upward on the screen).
#pragma once

#include <cstdint>

#include "engine/video_options.h"

// The rule behind VMSelectFrames. lastFrame marks the last frame of the video, which is also
// kept when it carries the pan on beyond every kept frame (VMSelectLastFrame).
long OpticalFlowRun(CVideoStitchOptions* o, DIBHandle frame, unsigned long keepMore,
                    long* keptCount, unsigned long* kept, tagVideoDirection* direction,
                    bool lastFrame = false);

// 1 when both are negative or both positive; zero is co-directional with nothing.
long IsCoDirection(long a, long b);
// Halvings that bring the shorter side of a frame below 480 pixels.
void CalcOpticalFlowLayer(CVideoStitchOptions* o, long width, long height);

// The rows of a 24-bit frame, padded to four bytes.
inline uint64_t DibRowBytes(long width) {
    return (uint64_t(width) * 3 + 3) & ~uint64_t{3};
}
inline uint64_t GreyRowBytes(long width) {
    return (uint64_t(width) + 3) & ~uint64_t{3};
}

// The frame the tracker follows: a grey bottom-up picture with rows padded to four bytes, owned.
struct WorkingFrame {
    uint8_t* pixels = nullptr;
    long width = 0, height = 0;
    WorkingFrame() = default;
    WorkingFrame(const WorkingFrame&) = delete;
    WorkingFrame& operator=(const WorkingFrame&) = delete;
    ~WorkingFrame();
};

// Down-scales a 24-bit frame by 2^m_lZoomLevel (1 or more) to grey: output sides (side >> k)
// with the lowest bit cleared, each colour (2 + the sum of its f x f inputs) >> 2k, and the grey
// of those (CM_Grey). A frame whose pixels are more than 99 % dark (all colours 7 or less) gives
// no picture. 0, or -2 when memory is short.
long ZoomImageByN2xN2(const CVideoStitchOptions* o, long width, long height, const uint8_t* pixels,
                      WorkingFrame& out);
// The grey of a 24-bit frame cut to even width and height (last column and last row in memory
// dropped); false when memory is short.
bool GreyOfEvenSize(long width, long height, const uint8_t* pixels, WorkingFrame& out);
