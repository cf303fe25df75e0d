/*
 * Splits the 2 x 2 linear part of an affine map into a rotation, two scales and a shear.
 */
#include <siftlib/SIFTAffine.h>

#include <cassert>
#include <cmath>

namespace tessaro {

void SIFTAffine::decompose(float& rotation, float& scaleX, float& scaleY, float& shear) const {
    const float det = Determinant();
    assert(std::fabs(det) > 1.0e-10f);
    const float sign = det < 0.0f ? -1.0f : 1.0f;
    const float b11 = sign * a11;
    const float b12 = sign * a12;
    const float b21 = sign * a21;
    const float b22 = sign * a22;

    const float p = b11 + b22;
    const float q = b12 - b21;
    const float r = std::sqrt(p * p + q * q);
    if (r == 0.0f) {  // a pure shear-reflection: no rotation can be split off
        rotation = scaleX = scaleY = shear = 0.0f;
        return;
    }
    const float c = p / r;
    const float s = q / r;
    // The clamp keeps rounding in p / r from pushing acos out of its domain. acos drops the
    // direction, so s restores it: a12 = -1, a21 = 1 and a zero diagonal give s = -1 and +pi/2.
    rotation = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
    if (s > 0.0f) rotation = -rotation;
    scaleX = c * b11 - s * b21;
    scaleY = c * b22 + s * b12;
    shear = sign * (s * b11 + c * b21) / r;
}

}  // namespace tessaro
