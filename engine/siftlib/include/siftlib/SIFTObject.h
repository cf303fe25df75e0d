#pragma once

#include <siftlib/SIFT.h>
#include <siftlib/keypoint.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tessaro {

// Octaves and levels of one image's scale space.
struct ScaleSpaceParam {
    int32_t O = 0;        // number of octaves
    int32_t S = 0;        // levels per octave
    int32_t omin = 0;     // first octave (-1: the image is enlarged twice)
    int32_t omax = 0;     // last octave; detection uses the octaves below it
    int32_t smin = 0;     // lowest level index
    int32_t smax = 0;     // highest level index
    float sigma0 = 0.0f;  // base scale
};

// One image's detector state. Created with its grey image, detected once
// (which builds and frees the scale space and leaves the final keypoints),
// then matched any number of times.
class SIFTObject {
public:
    SIFTObject() = default;
    SIFTObject(const SIFTObject&) = delete;
    SIFTObject& operator=(const SIFTObject&) = delete;
    ~SIFTObject();

    // Sets ssParam from the image size; returns omax.
    int32_t SetScaleSpaceParam();

    int32_t GetOctaveWidth(int32_t o) const;
    int32_t GetOctaveHeight(int32_t o) const;
    size_t GetOctavePixels(int32_t o) const;
    float* GetLevel(int32_t o, int32_t s);
    float* GetDoG(int32_t o, int32_t s);
    float GetScaleFromIndex(int32_t o, int32_t s) const;

    // 0, or -2 when memory runs out (nothing is then kept).
    int PrepareBuffers();
    // Frees every scale-space buffer and the raw keypoints; keeps `keypoints`.
    void FreeBuffers();

    std::vector<float> grayImage;  // width x height values in [0, 1]
    int32_t width = 0;
    int32_t height = 0;
    ScaleSpaceParam ssParam;
    std::vector<std::vector<float>> octaveLevels;  // per octave: smax - smin + 1 images
    std::vector<std::vector<float>> octaveDoGs;    // per octave: smax - smin images
    std::vector<float>
        gradBuffer;  // (magnitude, angle) of levels smin+1 .. smax-2; smoothing scratch
    std::vector<Keypoint> rawKeypoints;
    std::vector<std::unique_ptr<Keypoint>> keypoints;
    void* userData = nullptr;
    SIFTProgressCallback pfnProgress = nullptr;
    bool detected = false;
};

// Grey image of the pixel array: 0, -2 (null argument or no memory) or
// -3 (unknown format or a size the row length cannot hold).
int GetNormalizedGrayImg(SIFTObject* object, const _tagPixelArray* pixels);

// One detection run with progress from start to end: 0 done, -1 cancelled,
// -2 no memory, -3 the object was already detected.
int SIFTDetecting(SIFTObject* object, int32_t start, int32_t end);

}  // namespace tessaro
