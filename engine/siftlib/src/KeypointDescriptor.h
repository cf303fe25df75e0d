#pragma once

#include <siftlib/SIFTObject.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace tessaro {

// Octave key of an object whose gradient table holds nothing yet.
inline constexpr int32_t kNoGradientOctave = -2;

// atan2(y, x) brought into [0, 2pi), accurate to float precision. Written
// without library calls so the per-pixel gradient loop vectorises: the
// argument is folded into [0, 1], shifted by pi/6 above tan(pi/12), and the
// remaining |t| <= 0.268 takes a short odd series.
inline float GradientAngle(float y, float x) {
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float kTwoPiF = 2.0f * kPi;
    constexpr float kTanPi12 = 0.267949192f;
    constexpr float kSqrt3 = 1.73205081f;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // Both quotients are always formed, so the loop needs no branches.
    const float a =
        std::min(ax, ay) / std::max(std::max(ax, ay), std::numeric_limits<float>::min());
    const bool shifted = a > kTanPi12;
    const float reduced = (a * kSqrt3 - 1.0f) / (a + kSqrt3);
    const float t = shifted ? reduced : a;
    const float t2 = t * t;
    const float series =
        t +
        t * t2 *
            (-1.0f / 3 +
             t2 * (1.0f / 5 + t2 * (-1.0f / 7 + t2 * (1.0f / 9 + t2 * (-1.0f / 11 + t2 / 13)))));
    float r = shifted ? series + kPi / 6 : series;
    r = ay > ax ? kPi / 2 - r : r;
    r = x < 0.0f ? kPi - r : r;
    r = y < 0.0f ? -r : r;
    const float wrapped = r + kTwoPiF;
    return r >= 0.0f ? r : (wrapped < kTwoPiF ? wrapped : 0.0f);
}

// Fills the object's gradient table with (magnitude, angle in [0, 2pi)) of
// the levels smin+1 .. smax-2 of octave o; border pixels are left alone.
void ComputeGradient(SIFTObject* object, int32_t o);

// True when the keypoint's octave, rounded position and level allow an
// orientation histogram.
bool HasOrientationSupport(const SIFTObject* object, const Keypoint& key);

// Dominant orientations (radians, at most 4) of a keypoint from the gradient
// table of its octave; returns how many were found.
int ComputeOrientations(const SIFTObject* object, const Keypoint& key, float orientations[4]);

// 128-byte descriptor of a keypoint seen at orientation theta.
void ComputeDescriptor(const SIFTObject* object, const Keypoint& key, float theta,
                       std::vector<uint8_t>& descriptor);

}  // namespace tessaro
