// Plane affine transforms as 3 x 3 matrices of doubles used with row vectors:
// (x, y) maps to x' = x m[0][0] + y m[1][0] + m[2][0],
//                y' = x m[0][1] + y m[1][1] + m[2][1].
// The third column stays (0, 0, 1).
#pragma once

#include "app/shared/geometry_types.h"

struct tagDPOINT {
    double x = 0.0;
    double y = 0.0;
};

struct tagDRECT {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

namespace PEMatrix {

using Matrix = double[3][3];

extern const Matrix defTMap;         // identity
extern const tagDPOINT defPoint[4];  // unit square centred at the origin

void LoadIdentity(Matrix m);
// r = a x b; r may be a or b.
void MultMatrix(Matrix r, const Matrix a, const Matrix b);
// a = a x b.
void MultMatrix(Matrix a, const Matrix b);
void CalcPoint(double& x, double& y, const Matrix m);
void CalcPoint(tagDPOINT& p, const Matrix m);
void CalcPoints(tagDPOINT* points, unsigned n, const Matrix m);
// Bounding box of the mapped unit square (defPoint); 0 for a null r.
int CalcDRectBounds(tagDRECT* r, const Matrix m);
// Left and top rounded down, right and bottom rounded up.
void DRect2Rect(SRect32& out, const tagDRECT& in);
int CalcRectBounds(SRect32* r, const Matrix m);
void Offset(Matrix m, double dx, double dy);
// m = scale x rotation x translation; multiples of 90 degrees use exact
// cosines and sines.
void CalcRTransform(Matrix m, double sx, double sy, double radians, double tx, double ty);
void CalcATransform(Matrix m, double sx, double sy, double degrees, double tx, double ty);
// Inverts the row-major n x n matrix at a in place; 1 on success, 0 (a left
// unchanged) when it is singular.
int InverseMatrix(double* a, int n);

}  // namespace PEMatrix
