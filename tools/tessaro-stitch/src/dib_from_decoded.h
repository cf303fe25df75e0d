// Turns a decoded photo (top-down rows, B,G,R or grey) into the packed DIB the
// engine takes: 40-byte header, bottom-up 24-bit rows padded to 4 bytes.
#pragma once

#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

// A new block from alloc holding the DIB, or null when memory cannot be had
// or the decoded form is neither 24-bit nor 8-bit grey.
DIBHandle MakePackedDib(const qim::codecs::DecodedImage& image, MemAllocCallback alloc,
                        MemLockCallback lock, MemUnlockCallback unlock);
