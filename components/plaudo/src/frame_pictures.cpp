/*
 * Checks, judges, flips and scales 24-bit DIB frames, and converts planar video to the same byte
 * order. CheckDib24 is the gate: the black test and the picture maker run it themselves, while
 * FlipDibRows relies on a shape its caller has already checked. The picture maker expects top-down
 * rows, so a bottom-up frame has to be flipped first. YV12ToRGB24 stands apart and works on the
 * buffers and steps its caller gives it.
 */
#include "frame_pictures.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/mac/movable_handle.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"

namespace plaudo {

namespace {

constexpr size_t kHeaderBytes = 40;

// Copying the bytes avoids a misaligned or wrongly typed access, since the block is plain bytes.
// The value is taken in the machine's own byte order.
int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t ReadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

bool CheckDib24(const uint8_t* block, size_t blockSize, DibShape* shape) {
    if (!block || blockSize < kHeaderBytes) return false;
    if (ReadI32(block) != int32_t(kHeaderBytes) || ReadU16(block + 14) != 24) return false;
    const int32_t width = ReadI32(block + 4), height = ReadI32(block + 8);
    // A negative height, which marks a top-down DIB, is refused here, so every accepted block
    // counts as bottom-up.
    if (width <= 0 || height <= 0) return false;
    // Rounds a row up to four bytes: width 5 gives 15 bytes of pixels and a row of 16.
    const uint64_t rowBytes = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    // The subtraction cannot wrap, as the block is known to hold at least the header. The product
    // of two positive 32-bit sizes and three bytes also stays within 64 bits.
    if (rowBytes * uint64_t(height) > uint64_t(blockSize) - kHeaderBytes) return false;
    if (shape) *shape = {width, height, size_t(rowBytes)};
    return true;
}

int IsDibBlack(char** dib, int threshold) {
    if (!dib) return 1;
    const auto* block = reinterpret_cast<const uint8_t*>(platform::mac::HLock(dib));
    DibShape shape;
    int black = 1;
    if (CheckDib24(block, platform::mac::GetHandleSize(dib), &shape)) {
        const uint8_t* pixels = block + kHeaderBytes;
        const size_t used = size_t(shape.width) * 3;
        int smallest = 255, largest = 0;
        // The smallest and largest byte run on over all rows read so far. A frame of bytes from
        // 200 to 220 still counts as black because its range is only 20, while a 10 followed by a
        // 200 ends the search. The break leaves only the inner loop, hence the test of black here.
        for (int32_t row = 0; row < shape.height && black; row += 2) {
            const uint8_t* p = pixels + size_t(row) * shape.rowBytes;
            for (size_t i = 0; i < used; ++i) {
                smallest = std::min<int>(smallest, p[i]);
                largest = std::max<int>(largest, p[i]);
                if (p[i] > threshold && largest - smallest > 30) {
                    black = 0;
                    break;
                }
            }
        }
    }
    platform::mac::HUnlock(dib);
    return black;
}

double TLFitIn(long* width, long* height, long maxWidth, long maxHeight) {
    if (!width || !height || *width == 0 || *height == 0) return 0;
    const double scale =
        std::min(double(maxWidth) / double(*width), double(maxHeight) / double(*height));
    *width = long(double(*width) * scale + 0.5);
    *height = long(double(*height) * scale + 0.5);
    // For example, 1920 x 1080 into 160 x 120 scales by 1/12 to 160 x 90. A very thin picture can
    // round to 0 on one side: 1000 x 1 into 100 x 100 gives 100 x 0.
    return scale;
}

bool FlipDibRows(uint8_t* pixels, const DibShape& shape) {
    std::vector<uint8_t> row;
    try {
        row.resize(shape.rowBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Whole rows are swapped, padding included, until the two ends meet. With five rows, 0 and 4
    // then 1 and 3 change places and row 2 stays.
    for (int32_t top = 0, bottom = shape.height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels + size_t(top) * shape.rowBytes;
        uint8_t* b = pixels + size_t(bottom) * shape.rowBytes;
        std::memcpy(row.data(), a, shape.rowBytes);
        std::memcpy(a, b, shape.rowBytes);
        std::memcpy(b, row.data(), shape.rowBytes);
    }
    return true;
}

qim::Picture* Create24BitPictCtrlBy24BitBMP(const uint8_t* header, size_t blockSize, int maxWidth,
                                            int maxHeight) {
    DibShape shape;
    if (!CheckDib24(header, blockSize, &shape)) return nullptr;
    qim::Ref<qim::Layer> layer(qim::Layer::Create({0, 0, shape.width, shape.height}));
    if (!layer) return nullptr;
    qim::QimPixelBuffer buffer;
    buffer.kind = qim::kPixelBufferDib;
    // The buffer record also serves ReadPixels, which fills memory, so its pointer is not const;
    // here the rows are the source.
    buffer.firstRow = const_cast<uint8_t*>(header + kHeaderBytes);
    buffer.rect = {0, 0, shape.width, shape.height};
    buffer.bitsPerPixel = 24;
    buffer.rowStep = int32_t(shape.rowBytes);
    if (!layer->WritePixels(buffer)) return nullptr;
    long width = shape.width, height = shape.height;
    TLFitIn(&width, &height, maxWidth, maxHeight);
    // Fitting can round a side down to 0, and no layer can be made from that.
    if (width <= 0 || height <= 0) return nullptr;
    qim::Layer* fitted = nullptr;
    if (width == shape.width && height == shape.height) {
        // Even at equal size a second layer is made, so that the local Ref can release the first
        // one on return while the picture keeps the other.
        fitted = layer->Copy();
    } else {
        qim::LayerResampleRecord record{int32_t(width), shape.width, int32_t(height), shape.height,
                                        int32_t(qim::ResampleQualityCode::kSmooth)};
        fitted = layer->Resample(record);
    }
    if (!fitted) return nullptr;
    qim::Picture* picture = qim::Picture::Create(fitted->Width(), fitted->Height());
    // Once inserted, the fitted layer belongs to the picture. Until then both are plain pointers
    // and have to be released by hand.
    if (!picture || !picture->InsertLayer(1, fitted)) {
        fitted->Release();
        if (picture) picture->Release();
        return nullptr;
    }
    return picture;
}

namespace {

// BT.601 studio range to full range, 13 fraction bits.
struct Yv12Tables {
    int32_t yy[256], rv[256], gv[256], gu[256], bu[256];
    Yv12Tables() {
        constexpr double one = 1 << 13;
        for (int i = 0; i < 256; ++i) {
            // The half added here rounds each channel when the sum is shifted down. With neutral
            // chroma, luma 16 gives 0 and 235 gives 255, while 255 gives 278 and needs the clamp.
            yy[i] = int32_t(1.164 * (i - 16) * one + one / 2);  // rounding folded in once
            rv[i] = int32_t(1.596 * (i - 128) * one);
            gv[i] = int32_t(0.813 * (i - 128) * one);
            gu[i] = int32_t(0.391 * (i - 128) * one);
            bu[i] = int32_t(2.018 * (i - 128) * one);
        }
    }
};

uint8_t Clamp(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

}  // namespace

void YV12ToRGB24(uint8_t* destination, long destinationStep, const uint8_t* y, const uint8_t* u,
                 const uint8_t* v, long yStep, long chromaStep, long width, long height) {
    static const Yv12Tables t;
    if (height < 0) {
        // Starts at the last row and steps backwards: with height -2 and a step of 12, row 0 is
        // written at offset 12 and row 1 at offset 0.
        height = -height;
        destination += (height - 1) * destinationStep;
        destinationStep = -destinationStep;
    }
    for (long row = 0; row < height; ++row) {
        const uint8_t* ys = y + row * yStep;
        const uint8_t* us = u + (row / 2) * chromaStep;
        const uint8_t* vs = v + (row / 2) * chromaStep;
        uint8_t* out = destination + row * destinationStep;
        for (long col = 0; col < width; ++col) {
            const int32_t yy = t.yy[ys[col]];
            // One chroma pair serves a block of 2 x 2 pixels. With an odd width of 5, column 4
            // reads chroma sample 2, so the chroma rows must hold three samples.
            const uint8_t cu = us[col / 2], cv = vs[col / 2];
            out[3 * col + 0] = Clamp((yy + t.bu[cu]) >> 13);
            out[3 * col + 1] = Clamp((yy - (t.gu[cu] + t.gv[cv])) >> 13);
            out[3 * col + 2] = Clamp((yy + t.rv[cv]) >> 13);
        }
    }
}

}  // namespace plaudo
