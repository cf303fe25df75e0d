#pragma once

#include <siftlib/SIFTObject.h>

#include <cstdint>

namespace tessaro {

// Octave key of an object whose gradient table holds nothing yet.
inline constexpr int32_t kNoGradientOctave = -2;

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

} // namespace tessaro
