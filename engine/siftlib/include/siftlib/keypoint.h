#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaro {

// One detected feature: where it was found in the scale space, its refined
// position in input-image pixels, its orientation and its 128-byte descriptor.
struct Keypoint {
    int32_t itsOctave = 0;
    int32_t itsIx = 0;
    int32_t itsIy = 0;
    int32_t itsIs = 0;
    float itsX = 0.0f;
    float itsY = 0.0f;
    float itsS = 0.0f;
    float itsSigma = 0.0f;
    float itsOri = 0.0f;
    std::vector<uint8_t> itsOriFV;

    // Sum of squared byte differences of the two descriptors.
    int32_t distSquared(const Keypoint* k) const;
};

// Squared distance of two descriptors of `length` bytes each.
int32_t DescriptorDistSquared(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace tessaro
