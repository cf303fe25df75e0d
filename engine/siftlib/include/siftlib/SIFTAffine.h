#pragma once

namespace tessaro {

// Affine map (x, y) -> (a11 x + a12 y + tx, a21 x + a22 y + ty).
struct SIFTAffine {
    float a11 = 1.0f;
    float a12 = 0.0f;
    float a21 = 0.0f;
    float a22 = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    float Determinant() const { return a11 * a22 - a12 * a21; }
    void Apply(float x, float y, float& outX, float& outY) const {
        outX = a11 * x + a12 * y + tx;
        outY = a21 * x + a22 * y + ty;
    }

    // Rotation (radians), the two scales and the shear of the linear part.
    // A reflection is decomposed as its negation with the shear's sign
    // flipped. Requires |determinant| > 1e-10.
    void decompose(float& rotation, float& scaleX, float& scaleY, float& shear) const;
};

}  // namespace tessaro
