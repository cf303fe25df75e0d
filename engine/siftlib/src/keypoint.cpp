/*
 * Compares two descriptors by their squared Euclidean distance.
 */
#include <siftlib/keypoint.h>

#include <cassert>

namespace tessaro {

int32_t DescriptorDistSquared(const uint8_t* a, const uint8_t* b, size_t length) {
    // One byte adds at most 65025, so the sum fits an int32_t for lengths up to 33025.
    int32_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        const int32_t d = static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
        sum += d * d;
    }
    return sum;
}

int32_t Keypoint::distSquared(const Keypoint* k) const {
    assert(itsOriFV.size() == k->itsOriFV.size());
    return DescriptorDistSquared(itsOriFV.data(), k->itsOriFV.data(), itsOriFV.size());
}

}  // namespace tessaro
