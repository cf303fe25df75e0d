// The engine's 3x3 row-major matrix: a camera rotation, or a 2-D rigid
// transform in homogeneous form for the telephoto lens model. It acts on
// column vectors (out = M v). A plain record: copied by value, no constructor.
#pragma once

struct CStitchTransform {
    void Initial();
    void Identity();
    // out = this transposed; out must be another record.
    void Transpose(CStitchTransform* out) const;
    // Makes the matrix a right-handed orthonormal one in place; a column of
    // zeros leaves the matrix as it was instead of filling it with NaN.
    void Normalize();
    void ToArray(double* a) const;
    void EvaluateAndTranspose(const double a[3][3]);
    // out = M v; out must be another array than v.
    void MultipleVector(const double* v, double* out) const;
    CStitchTransform Multiple(const CStitchTransform* other) const;
    CStitchTransform Add(const CStitchTransform* other) const;
    double Determinant() const;

    double m_dMatrix[3][3];
};
