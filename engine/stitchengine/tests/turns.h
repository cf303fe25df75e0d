// Angles and the turn about the vertical axis that the tests build camera poses from.
#pragma once

#include <cmath>

#include "StitchTransform.h"

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kDegree = kPi / 180;

inline CStitchTransform RotationY(double angle) {
    return CStitchTransform{
        {{std::cos(angle), 0, std::sin(angle)}, {0, 1, 0}, {-std::sin(angle), 0, std::cos(angle)}}};
}
