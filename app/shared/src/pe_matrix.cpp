/*
 * Builds, combines and applies 2-D affine transforms on row vectors, so the translation sits in
 * the third row and MultMatrix(r, a, b) means a first, then b. CalcRTransform chains scale,
 * rotation and translation in that order. The bounds functions transform the unit square in
 * defPoint and enclose the result. InverseMatrix stands apart: it inverts a row-major square
 * matrix of any size n.
 */
#include "app/shared/pe_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace PEMatrix {

const Matrix defTMap = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
// A unit square centred on the origin: with CalcRTransform, sx and sy become the width and height
// before rotation, and tx and ty the centre.
const tagDPOINT defPoint[4] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};

void LoadIdentity(Matrix m) {
    std::memcpy(m, defTMap, sizeof(Matrix));
}

void MultMatrix(Matrix r, const Matrix a, const Matrix b) {
    // Everything is computed before r is written, so r may be a or b; the two-argument overload
    // relies on this. The third columns are not read but taken as 0, 0, 1.
    const double r00 = a[0][0] * b[0][0] + a[0][1] * b[1][0];
    const double r01 = a[0][0] * b[0][1] + a[0][1] * b[1][1];
    const double r10 = a[1][0] * b[0][0] + a[1][1] * b[1][0];
    const double r11 = a[1][0] * b[0][1] + a[1][1] * b[1][1];
    const double r20 = a[2][0] * b[0][0] + a[2][1] * b[1][0] + b[2][0];
    const double r21 = a[2][0] * b[0][1] + a[2][1] * b[1][1] + b[2][1];
    r[0][0] = r00;
    r[0][1] = r01;
    r[0][2] = 0.0;
    r[1][0] = r10;
    r[1][1] = r11;
    r[1][2] = 0.0;
    r[2][0] = r20;
    r[2][1] = r21;
    r[2][2] = 1.0;
}

void MultMatrix(Matrix a, const Matrix b) {
    MultMatrix(a, a, b);
}

void CalcPoint(double& x, double& y, const Matrix m) {
    // Both results need the old x and y, so neither is stored until both are known.
    const double nx = x * m[0][0] + y * m[1][0] + m[2][0];
    const double ny = x * m[0][1] + y * m[1][1] + m[2][1];
    x = nx;
    y = ny;
}

void CalcPoint(tagDPOINT& p, const Matrix m) {
    CalcPoint(p.x, p.y, m);
}

void CalcPoints(tagDPOINT* points, unsigned n, const Matrix m) {
    for (unsigned i = 0; i < n; ++i) CalcPoint(points[i], m);
}

// Only writes r; its previous contents play no part in the bounds.
int CalcDRectBounds(tagDRECT* r, const Matrix m) {
    if (!r) return 0;
    tagDPOINT corners[4];
    std::copy(std::begin(defPoint), std::end(defPoint), corners);
    CalcPoints(corners, 4, m);
    *r = tagDRECT{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const tagDPOINT& p : corners) {
        r->left = std::min(r->left, p.x);
        r->top = std::min(r->top, p.y);
        r->right = std::max(r->right, p.x);
        r->bottom = std::max(r->bottom, p.y);
    }
    return 1;
}

// Rounds outwards so the integer rectangle covers the whole area: -0.5..0.5 becomes -1..1.
void DRect2Rect(SRect32& out, const tagDRECT& in) {
    out = SRect32{
        static_cast<int32_t>(std::floor(in.left)), static_cast<int32_t>(std::floor(in.top)),
        static_cast<int32_t>(std::ceil(in.right)), static_cast<int32_t>(std::ceil(in.bottom))};
}

int CalcRectBounds(SRect32* r, const Matrix m) {
    if (!r) return 0;
    tagDRECT bounds;
    CalcDRectBounds(&bounds, m);
    DRect2Rect(*r, bounds);
    return 1;
}

void Offset(Matrix m, double dx, double dy) {
    m[2][0] += dx;
    m[2][1] += dy;
}

void CalcRTransform(Matrix m, double sx, double sy, double radians, double tx, double ty) {
    Matrix scale, rotation, translation;
    LoadIdentity(scale);
    scale[0][0] = sx;
    scale[1][1] = sy;

    double cosine = 1.0, sine = 0.0;
    // Whole quarter turns get exact 0 and 1 values. std::cos at 90 degrees leaves a tiny
    // remainder, which DRect2Rect could round out to an extra pixel.
    const double quarterTurns = 2.0 * radians / M_PI;
    const bool countable = std::fabs(quarterTurns) < 1e15;  // NaN and huge angles are not
    const auto k = countable ? static_cast<long long>(quarterTurns) : 0;  // toward zero
    if (countable && std::fabs(quarterTurns - static_cast<double>(k)) < 1e-6) {
        // The remainder of a negative k is negative, so 4 is added: k = -1 gives 3, a turn of -90
        // degrees.
        switch (((k % 4) + 4) % 4) {
            case 1:
                cosine = 0.0, sine = 1.0;
                break;
            case 2:
                cosine = -1.0, sine = 0.0;
                break;
            case 3:
                cosine = 0.0, sine = -1.0;
                break;
            default:
                break;
        }
    } else {
        cosine = std::cos(radians);
        sine = std::sin(radians);
    }
    LoadIdentity(rotation);
    rotation[0][0] = rotation[1][1] = cosine;
    // With row vectors a quarter turn takes (1, 0) to (0, -1), the opposite sense to GetRotateRect
    // for the same positive angle.
    rotation[1][0] = sine;
    rotation[0][1] = -sine;

    LoadIdentity(translation);
    translation[2][0] = tx;
    translation[2][1] = ty;

    MultMatrix(m, scale, rotation);
    MultMatrix(m, translation);
}

void CalcATransform(Matrix m, double sx, double sy, double degrees, double tx, double ty) {
    CalcRTransform(m, sx, sy, degrees * 3.141592653589793 / 180.0, tx, ty);
}

// Gauss-Jordan elimination that builds the inverse in the same storage as the matrix. Returns 0
// for a null pointer, n below 1 or a singular matrix.
int InverseMatrix(double* a, int n) {
    if (!a || n < 1) return 0;
    // Work on a copy so a singular matrix is left as it was.
    std::vector<double> w(a, a + static_cast<std::size_t>(n) * n);
    const auto at = [&](int row, int col) -> double& {
        return w[static_cast<std::size_t>(row) * n + col];
    };
    std::vector<int> pivotRow(n), pivotCol(n), used(n, 0);
    for (int i = 0; i < n; ++i) {
        double big = -1.0;
        int row = 0, col = 0;
        // Full pivoting: the greatest magnitude among unused rows and columns.
        for (int j = 0; j < n; ++j) {
            if (used[j]) continue;
            for (int k = 0; k < n; ++k) {
                if (!used[k] && std::fabs(at(j, k)) > big) {
                    big = std::fabs(at(j, k));
                    row = j;
                    col = k;
                }
            }
        }
        // True when the best pivot is lost beside 1.0, at about 1e-16 or less. The test is
        // absolute, so a matrix with only such tiny elements counts as singular.
        if (big + 1.0 == 1.0) return 0;
        used[col] = 1;
        // Moves the pivot onto the diagonal, so marking used[col] retires its row and its column
        // together.
        if (row != col) {
            for (int k = 0; k < n; ++k) std::swap(at(row, k), at(col, k));
        }
        pivotRow[i] = row;
        pivotCol[i] = col;
        const double inverse = 1.0 / at(col, col);
        // The pivot's column would now become a column of the identity. Storing 1 here and 0 in
        // the other rows before the arithmetic lets that column collect the inverse instead.
        at(col, col) = 1.0;
        for (int k = 0; k < n; ++k) at(col, k) *= inverse;
        for (int j = 0; j < n; ++j) {
            if (j == col) continue;
            const double factor = at(j, col);
            at(j, col) = 0.0;
            for (int k = 0; k < n; ++k) at(j, k) -= at(col, k) * factor;
        }
    }
    // The row swaps made above come back as column swaps of the inverse, undone in reverse order.
    for (int i = n - 1; i >= 0; --i) {
        if (pivotRow[i] == pivotCol[i]) continue;
        for (int j = 0; j < n; ++j) std::swap(at(j, pivotRow[i]), at(j, pivotCol[i]));
    }
    std::copy(w.begin(), w.end(), a);
    return 1;
}

}  // namespace PEMatrix
