// The drawing context of one printed sheet, in the manner of Core Graphics: user space starts
// at the sheet's bottom-left corner in points with y growing upwards; an image drawn into a
// rectangle puts its first row at the rectangle's upper edge in user space (so under a
// flipped transform the rows come out reversed). Images are 32-bit, alpha first, not
// premultiplied (A, R, G, B bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::mac {

struct CGRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// One image's pixels; the context copies what it needs before DrawImage returns.
struct CGImageRows {
    int32_t width = 0, height = 0;
    size_t rowBytes = 0;
    const uint8_t* pixels = nullptr;  // A, R, G, B per pixel
};

class CGContext {
public:
    virtual ~CGContext() = default;
    virtual void SaveGState() = 0;
    virtual void RestoreGState() = 0;
    virtual void TranslateCTM(double tx, double ty) = 0;
    virtual void ScaleCTM(double sx, double sy) = 0;
    virtual void DrawImage(const CGRect& rect, const CGImageRows& image) = 0;
    virtual void Flush() = 0;
};
using CGContextRef = CGContext*;

}  // namespace platform::mac
