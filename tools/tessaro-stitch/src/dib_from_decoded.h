// Turns a decoded photo (top-down rows, B,G,R or grey) into the packed DIB the
// engine takes: 40-byte header, bottom-up 24-bit rows padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

// A new block from alloc holding the DIB, or null when memory cannot be had
// or the decoded form is neither 24-bit nor 8-bit grey.
DIBHandle MakePackedDib(const qim::codecs::DecodedImage& image, MemAllocCallback alloc,
                        MemLockCallback lock, MemUnlockCallback unlock);

// A new locked block from alloc (in `block`) holding a width x height 24-bit DIB's header and its
// rows' zeroed padding: returns where the top row goes, the next row `stride` bytes on (rows are
// stored bottom-up), for a decoder to write straight into. Null when the size cannot be packed or
// memory cannot be had (`block` then holds what must be freed, if anything). The caller unlocks.
uint8_t* StartPackedDib(int32_t width, int32_t height, MemAllocCallback alloc, MemLockCallback lock,
                        DIBHandle& block, ptrdiff_t& stride);
