#pragma once

// Real photos for the SIFT tests and benchmarks: decoding, detection and
// views cut from a photo with a known rotation and offset.

#include <siftlib/SIFT.h>
#include <siftlib/SIFTObject.h>

#include <qim/codecs/image_file.h>

#include <memory>
#include <string>

namespace tessaro::testing {

struct ReleaseObject {
    void operator()(SIFTObject* object) const { ZQUV_ReleaseObject(&object); }
};
using ObjectPtr = std::unique_ptr<SIFTObject, ReleaseObject>;

// A photo of the shared panorama set ("slope/image01.jpg"), reduced to fit
// the box; empty image when it cannot be read.
qim::codecs::DecodedImage LoadPhoto(const std::string& relativePath, int32_t boxWidth,
                                    int32_t boxHeight);

_tagPixelArray PixelArrayOf(const qim::codecs::DecodedImage& image);

// A detected object of the image; null when creation or detection failed.
ObjectPtr DetectImage(const qim::codecs::DecodedImage& image);

// The w x h window at (x0, y0) of the source turned by `radians` about
// (cx, cy): view(u, v) = source(R^-1 ((u + x0, v + y0) - c) + c), bilinear.
qim::codecs::DecodedImage RotatedView(const qim::codecs::DecodedImage& source, double radians,
                                      double cx, double cy, int32_t x0, int32_t y0, int32_t w,
                                      int32_t h);

}  // namespace tessaro::testing
