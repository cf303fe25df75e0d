// Stateless 3-vector helpers of the global-coordinate code, shared by the
// rotation and motion code.
#pragma once

class CCoordinate {
public:
    // out = a x b; out must be another array than a and b.
    static void CrossProduct(const double* a, const double* b, double* out);
    // m gets a, b and c as its columns.
    static void Evaluate2DArray(double m[3][3], const double* a, const double* b, const double* c);
};
