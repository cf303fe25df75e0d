// Video frames as hosts hand them to the engine: packed 24-bit bottom-up DIBs in the
// platform's movable handles, cut from a picture.
#pragma once

#include "test_images.h"
#include "tessaro/tessaro.h"

namespace murella::testing {

// The width x height region at (left, top) of the picture enlarged `scale` times (each
// pixel repeated), as a DIB. Null when memory is short.
DIBHandle CutFrame(const BgrPicture& picture, int left, int top, int width, int height,
                   int scale = 1);
DIBHandle BlackFrame(int width, int height);

struct FrameRelease {
    void operator()(char** h) const;
};
// Owns a frame handle.
struct Frame {
    explicit Frame(DIBHandle h) : handle(h) {}
    ~Frame() { FrameRelease()(handle); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    DIBHandle handle;
};

}  // namespace murella::testing
