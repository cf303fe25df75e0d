/*
 * Holds the image, scale parameters and working buffers that detection runs on, and converts input
 * pixels into gray floats. The order is fixed: the conversion sets width and height, the
 * parameters derive the octave range from them, and the buffers are sized from both. Each octave
 * keeps its levels in one block, which the accessors index by octave and level. Freeing drops the
 * working data but leaves finished keypoints in place.
 */
#include <siftlib/SIFTObject.h>

#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

namespace tessaro {

SIFTObject::~SIFTObject() {
    FreeBuffers();
}

int32_t SIFTObject::SetScaleSpaceParam() {
    const int32_t shorter = std::min(width, height);
    // floor(log2(shorter)) - 3; octaves below 8 pixels are useless.
    const int32_t levels =
        shorter >= 1 ? static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(shorter))) - 1 - 3
                     : 0;
    // A shorter side of 480 gives 5, capped to 3 octaves (-1 to 1); a side of 40 gives 2 (-1 and
    // 0); very small images still get one.
    ssParam.O = levels > 1 ? std::min(levels, 3) : 1;
    ssParam.S = 3;
    ssParam.omin = -1;
    ssParam.omax = ssParam.O - 2;
    ssParam.smin = -1;
    ssParam.smax = 4;
    ssParam.sigma0 = 1.6f;
    return ssParam.omax;
}

int32_t SIFTObject::GetOctaveWidth(int32_t o) const {
    assert(ssParam.omin <= o && o < ssParam.omin + ssParam.O);
    // Octave -1 is twice the input size; octave 1 halves it and drops an odd pixel, so 45 becomes
    // 22.
    return o < 0 ? width * 2 : width >> o;
}

int32_t SIFTObject::GetOctaveHeight(int32_t o) const {
    assert(ssParam.omin <= o && o < ssParam.omin + ssParam.O);
    return o < 0 ? height * 2 : height >> o;
}

size_t SIFTObject::GetOctavePixels(int32_t o) const {
    return static_cast<size_t>(GetOctaveWidth(o)) * static_cast<size_t>(GetOctaveHeight(o));
}

float* SIFTObject::GetLevel(int32_t o, int32_t s) {
    assert(ssParam.omin <= o && o < ssParam.omin + ssParam.O);
    assert(ssParam.smin <= s && s <= ssParam.smax);
    return octaveLevels[o - ssParam.omin].data() + (s - ssParam.smin) * GetOctavePixels(o);
}

float* SIFTObject::GetDoG(int32_t o, int32_t s) {
    assert(ssParam.omin <= o && o < ssParam.omin + ssParam.O);
    assert(ssParam.smin <= s && s < ssParam.smax);
    return octaveDoGs[o - ssParam.omin].data() + (s - ssParam.smin) * GetOctavePixels(o);
}

float SIFTObject::GetScaleFromIndex(int32_t o, int32_t s) const {
    // The scale doubles per octave and per S levels: octave -1, level 1 gives 1.6 * 2^(2/3), about
    // 2.54.
    const float exponent = static_cast<float>(o - ssParam.omin) +
                           static_cast<float>(s - ssParam.smin) / static_cast<float>(ssParam.S);
    return ssParam.sigma0 * std::pow(2.0f, exponent);
}

int SIFTObject::PrepareBuffers() {
    const size_t levels = static_cast<size_t>(ssParam.smax - ssParam.smin + 1);
    const size_t dogs = static_cast<size_t>(ssParam.smax - ssParam.smin);
    const size_t gradientLevels = static_cast<size_t>(ssParam.smax - ssParam.smin - 2);
    try {
        octaveLevels.resize(static_cast<size_t>(ssParam.O));
        octaveDoGs.resize(static_cast<size_t>(ssParam.O));
        for (int32_t i = 0; i < ssParam.O; ++i) {
            const size_t pixels = GetOctavePixels(ssParam.omin + i);
            octaveLevels[i].assign(levels * pixels, 0.0f);
            octaveDoGs[i].assign(dogs * pixels, 0.0f);
        }
        // Sized for the first octave, the largest, so the others fit too. With smin -1 and smax 4
        // that is six values per pixel; smoothing borrows the buffer as scratch and needs only
        // one.
        gradBuffer.assign(gradientLevels * 2 * GetOctavePixels(ssParam.omin), 0.0f);
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        return -2;
    }
    return 0;
}

void SIFTObject::FreeBuffers() {
    octaveLevels = {};
    octaveDoGs = {};
    grayImage = {};
    gradBuffer = {};
    rawKeypoints = {};
}

int GetNormalizedGrayImg(SIFTObject* object, const _tagPixelArray* pixels) {
    if (object == nullptr || pixels == nullptr) return -2;
    // The first octave doubles both sides; they must stay representable.
    constexpr int32_t kMaxSide = std::numeric_limits<int32_t>::max() / 2;
    if (pixels->lFormat != 0 || pixels->lWidth < 0 || pixels->lHeight < 0 ||
        pixels->lWidth > kMaxSide || pixels->lHeight > kMaxSide)
        return -3;
    const size_t w = static_cast<size_t>(pixels->lWidth);
    const size_t h = static_cast<size_t>(pixels->lHeight);
    // An empty image may come without pixels; otherwise rows may carry padding but not be shorter
    // than 3 bytes per pixel.
    if (w > 0 && h > 0 &&
        (pixels->pbyPixels == nullptr || pixels->lLineBytes < 0 ||
         static_cast<size_t>(pixels->lLineBytes) < 3 * w))
        return -3;
    try {
        object->grayImage.resize(w * h);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* row = pixels->pbyPixels + y * static_cast<size_t>(pixels->lLineBytes);
        float* out = object->grayImage.data() + y * w;
        for (size_t x = 0; x < w; ++x, row += 3) {
            // The weights take the bytes as blue, green, red. They add up to 1, so white gives 1.0
            // after the division.
            const double grey = 0.11 * row[0] + 0.59 * row[1] + 0.3 * row[2];
            out[x] = static_cast<float>(grey) / 255.0f;
        }
    }
    // Set last, so a failed conversion leaves the old size.
    object->width = pixels->lWidth;
    object->height = pixels->lHeight;
    return 0;
}

}  // namespace tessaro
