/*
 * Arithmetic on the 3x3 matrix record, with vector3 doing the column work. Products and sums are
 * built in a fresh record, so an operand may be the matrix itself. Normalize pulls a matrix that
 * has drifted back to a rotation.
 */
#include "StitchTransform.h"

#include <cmath>

#include "Vector3.h"

void CStitchTransform::Initial() {
    for (auto& row : m_dMatrix)
        for (double& v : row) v = 0.0;
}

void CStitchTransform::Identity() {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_dMatrix[r][c] = r == c ? 1.0 : 0.0;
}

void CStitchTransform::Transpose(CStitchTransform* out) const {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out->m_dMatrix[c][r] = m_dMatrix[r][c];
}

// Works on a copy of the columns and stores it only at the end, which is why the early return
// leaves the matrix unchanged.
void CStitchTransform::Normalize() {
    double col[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int r = 0; r < 3; ++r) col[i][r] = m_dMatrix[r][i];
        // A zero column has no direction to keep: no orthonormal matrix can be made.
        if (!vector3::Normalize(col[i])) return;
    }
    // Each pass moves every column a fifth of the way towards the normal of the other two. For a
    // small skew this leaves about 0.6 of it, so twenty passes leave some 0.00004.
    for (int iteration = 0; iteration < 20; ++iteration) {
        double e[3][3];
        for (int i = 0; i < 3; ++i) {
            vector3::Cross(col[(i + 1) % 3], col[(i + 2) % 3], e[i]);
            vector3::Normalize(e[i]);
        }
        // A loop of its own, because all three normals must come from the columns before any of
        // them moves.
        for (int i = 0; i < 3; ++i) {
            for (int r = 0; r < 3; ++r) col[i][r] = 0.8 * col[i][r] + 0.2 * e[i][r];
            vector3::Normalize(col[i]);
        }
    }
    // Makes the right angles exact up to rounding and fixes the handedness: column 0 stays, and a
    // mirrored input gets its column 2 reversed.
    vector3::Cross(col[0], col[1], col[2]);
    vector3::Cross(col[2], col[0], col[1]);
    vector3::SetColumns(m_dMatrix, col[0], col[1], col[2]);
}

void CStitchTransform::ToArray(double* a) const {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r * 3 + c] = m_dMatrix[r][c];
}

void CStitchTransform::EvaluateAndTranspose(const double a[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_dMatrix[r][c] = a[c][r];
}

void CStitchTransform::MultipleVector(const double* v, double* out) const {
    for (int r = 0; r < 3; ++r)
        out[r] = m_dMatrix[r][0] * v[0] + m_dMatrix[r][1] * v[1] + m_dMatrix[r][2] * v[2];
}

// Returns this times other, so on a vector other acts first.
CStitchTransform CStitchTransform::Multiple(const CStitchTransform* other) const {
    CStitchTransform p;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += m_dMatrix[r][k] * other->m_dMatrix[k][c];
            p.m_dMatrix[r][c] = s;
        }
    return p;
}

CStitchTransform CStitchTransform::Add(const CStitchTransform* other) const {
    CStitchTransform s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s.m_dMatrix[r][c] = m_dMatrix[r][c] + other->m_dMatrix[r][c];
    return s;
}

double CStitchTransform::Determinant() const {
    const auto& m = m_dMatrix;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
