// Stateless operations on 3-vectors of doubles, below the matrix record and
// the rotation code that both rest on them.
#pragma once

#include <cmath>

namespace vector3 {

// v <- v / |v|; false (v untouched) for a zero or non-finite length.
inline bool Normalize(double* v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

// out = a x b; out must be another array than a and b.
inline void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// m gets a, b and c as its columns.
inline void SetColumns(double m[3][3], const double* a, const double* b, const double* c) {
    for (int i = 0; i < 3; ++i) {
        m[i][0] = a[i];
        m[i][1] = b[i];
        m[i][2] = c[i];
    }
}

}  // namespace vector3
