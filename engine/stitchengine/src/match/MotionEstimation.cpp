/*
 * Turns the point twins of linked images into the transform that carries the second image onto the
 * first. Run picks the lens model, ForEachLink walks the grid, and CalcRotation or CalcRigid
 * writes the result into the first element's right or down transform. The rotation path goes
 * through unit rays, least-squares fits with twins left out, and a plausibility test with a
 * default to fall back on; the rigid path iterates small linear systems. Grid and twins must be
 * filled in beforehand, while the numerical tools use no member state.
 */
#include "MotionEstimation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "ParallelFor.h"
#include "StitchOptions.h"
#include "Vector3.h"

namespace {

constexpr double kMaxDefaultAngle = 0.5235987755982988;  // pi / 6

double Sign(double a, double b) {
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// sqrt(a^2 + b^2) without destructive underflow or overflow.
double Pythag(double a, double b) {
    const double absa = std::fabs(a);
    const double absb = std::fabs(b);
    if (absa > absb) return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
    return absb == 0.0 ? 0.0 : absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}

// 3x3 work matrix counted from 1, as the decomposition wants it.
struct OneBased3x3 {
    // Row 0 and column 0 stay unused. The row pointers aim at this object's own cells, so a copy
    // would still point into the original.
    double cells[4][4] = {};
    double* rows[4] = {cells[0], cells[1], cells[2], cells[3]};
};

// The same rows with some twins left out.
long Subset(double src[][3], long n, long skipI, long skipJ, double dst[][3]) {
    long m = 0;
    for (long k = 0; k < n; ++k) {
        if (k == skipI || k == skipJ) continue;
        std::copy(src[k], src[k] + 3, dst[m++]);
    }
    return m;
}

}  // namespace

bool CMotionEstimation::Normalize(double* v) {
    return vector3::Normalize(v);
}

long CMotionEstimation::Run(long level) {
    return m_pOptions->m_camera.m_lLens == LENS_TELEPHOTO ? RigidMotionEstimation(level)
                                                          : MotionEstimation(level);
}

// Visits each link from the image that stores its transform, with bRight 1 for a right neighbour
// and 0 for a lower one. Four columns in a row give 0-1, 1-2, 2-3, and the full circle adds 3-0.
// Only the tile style passes over missing elements and, on request, links without twins.
template <typename F>
void CMotionEstimation::ForEachLink(bool checkTileTwins, F&& visit) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    switch (m.m_lStyle) {
        case STITCH_HORIZONTAL:
            for (long i = 0; i + 1 < m.m_lCols; ++i) visit(i, 0, i + 1, 0, 1ul);
            break;
        case STITCH_VERTICAL:
            for (long i = 0; i + 1 < m.m_lRows; ++i) visit(0, i, 0, i + 1, 0ul);
            break;
        case STITCH_360:
            for (long i = 0; i < m.m_lCols; ++i) visit(i, 0, (i + 1) % m.m_lCols, 0, 1ul);
            break;
        case STITCH_TILE:
            for (long r = 0; r < m.m_lRows; ++r)
                for (long c = 0; c + 1 < m.m_lCols; ++c) {
                    CStitchElement* a = m.GetElement(c, r);
                    if (!a || !m.GetElement(c + 1, r)) continue;
                    if (checkTileTwins && a->m_twinRight.m_lCount == 0) continue;
                    visit(c, r, c + 1, r, 1ul);
                }
            for (long c = 0; c < m.m_lCols; ++c)
                for (long r = 0; r + 1 < m.m_lRows; ++r) {
                    CStitchElement* a = m.GetElement(c, r);
                    if (!a || !m.GetElement(c, r + 1)) continue;
                    if (checkTileTwins && a->m_twinDown.m_lCount == 0) continue;
                    visit(c, r, c, r + 1, 0ul);
                }
            break;
        default:
            break;
    }
}

long CMotionEstimation::MotionEstimation(long level) {
    // Tile links without twins are passed over here, so their stored transform stays as it was.
    ForEachLink(true, [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
        CalcRotation(ca, ra, cb, rb, level, bRight);
    });
    return 0;
}

long CMotionEstimation::RigidMotionEstimation(long level) {
    // A full-circle row never uses the telephoto model.
    if (m_pOptions->m_matrix.m_lStyle == STITCH_360) return 0;
    ForEachLink(false, [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
        CalcRigid(ca, ra, cb, rb, level, bRight);
    });
    return 0;
}

// Twin points are in pixels of the level, while image sizes and focal length are kept at full size
// and so are divided by the zoom. An image 640 wide at zoom 4 has its centre at 639 * 0.5 / 4 =
// 79.875.
long CMotionEstimation::BuildRays(long colA, long rowA, long colB, long rowB, long level,
                                  unsigned long bRight, double a[][3], double b[][3]) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* A = m.GetElement(colA, rowA);
    CStitchElement* B = m.GetElement(colB, rowB);
    const PointTwinList& list = bRight ? A->m_twinRight : A->m_twinDown;
    const double zoom = static_cast<double>(CStitchPyramid::ZoomRatio(level));
    const double cxA = (A->m_lWidth - 1) * 0.5 / zoom, cyA = (A->m_lHeight - 1) * 0.5 / zoom;
    const double cxB = (B->m_lWidth - 1) * 0.5 / zoom, cyB = (B->m_lHeight - 1) * 0.5 / zoom;
    const double f = m_pOptions->m_camera.m_dFocalLength / zoom;
    const long n = std::clamp(list.m_lCount, 0L, PointTwinList::kCapacity);
    for (long k = 0; k < n; ++k) {
        const PointTwin& t = list.m_twin[k];
        a[k][0] = t.m_ptThis.x - cxA;
        a[k][1] = t.m_ptThis.y - cyA;
        a[k][2] = -f;
        b[k][0] = t.m_ptOther.x - cxB;
        b[k][1] = t.m_ptOther.y - cyB;
        b[k][2] = -f;
        Normalize(a[k]);
        Normalize(b[k]);
    }
    return n;
}

// Replaces the fitted rotation by the default when the fit fails or its result does not suit
// neighbours in this direction. The stored transform is overwritten in either case.
long CMotionEstimation::CalcRotation(long colA, long rowA, long colB, long rowB, long level,
                                     unsigned long bRight) {
    double a[PointTwinList::kCapacity][3];
    double b[PointTwinList::kCapacity][3];
    const long n = BuildRays(colA, rowA, colB, rowB, level, bRight, a, b);
    CStitchTransform R;
    R.Identity();
    if (!RobustMotionEstimation(a, b, n, &R))
        SetDefaultRotation(&R, colA, rowA, colB, rowB, bRight);
    const auto& M = R.m_dMatrix;
    // R turns B's viewing axis (0, 0, -1) into minus its third column, so M[0][2] <= 0 means that
    // B does not look to the left of A, and M[1][2] <= 0 that it does not look towards smaller y.
    const bool onNeighbourSide = bRight ? M[0][2] <= 0.0 : M[1][2] <= 0.0;
    // The trace of a rotation is 1 + 2 cos(angle), so this value is the cosine: a 30 degree turn
    // gives (2.732 - 1) * 0.5 = 0.866, and a turn above 90 degrees comes out negative.
    const bool atMostQuarterTurn = (M[0][0] + M[1][1] + M[2][2] - 1.0) * 0.5 >= 0.0;
    if (!onNeighbourSide || !atMostQuarterTurn)
        SetDefaultRotation(&R, colA, rowA, colB, rowB, bRight);
    CStitchElement* A = m_pOptions->m_matrix.GetElement(colA, rowA);
    (bRight ? A->m_tfRight : A->m_tfDown) = R;
    return 0;
}

// Fits in plain pixels of the matched level, so the stored shift is in those pixels too. The
// transform is written whether or not the solver succeeds; a link without twins gets the identity.
long CMotionEstimation::CalcRigid(long colA, long rowA, long colB, long rowB, long level,
                                  unsigned long bRight) {
    (void)colB;
    (void)rowB;
    (void)level;
    CStitchElement* A = m_pOptions->m_matrix.GetElement(colA, rowA);
    const PointTwinList& list = bRight ? A->m_twinRight : A->m_twinDown;
    double a[PointTwinList::kCapacity][3];
    double b[PointTwinList::kCapacity][3];
    const long n = std::clamp(list.m_lCount, 0L, PointTwinList::kCapacity);
    for (long k = 0; k < n; ++k) {
        const PointTwin& t = list.m_twin[k];
        a[k][0] = t.m_ptThis.x;
        a[k][1] = t.m_ptThis.y;
        a[k][2] = 1.0;
        b[k][0] = t.m_ptOther.x;
        b[k][1] = t.m_ptOther.y;
        b[k][2] = 1.0;
    }
    ComputeRigidTransform(a, b, n, bRight ? &A->m_tfRight : &A->m_tfDown, nullptr);
    return 0;
}

// Guesses from the layout alone: the turn is half the shorter side over the focal length, roughly
// half the field of view. A side of 1000 with f = 1000 gives 0.5 rad; with f = 800 the 0.625 is
// cut to pi / 6, about 0.524. Both lengths are at full size, so no zoom enters.
void CMotionEstimation::SetDefaultRotation(CStitchTransform* R, long colA, long rowA, long colB,
                                           long rowB, unsigned long bRight) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const CStitchElement* A = m.GetElement(colA, rowA);
    const CStitchElement* B = m.GetElement(colB, rowB);
    const double f = m_pOptions->m_camera.m_dFocalLength;
    const double side =
        bRight ? std::min(A->m_lWidth, B->m_lWidth) : std::min(A->m_lHeight, B->m_lHeight);
    // Without a focal length the neighbour is assumed turned by the largest default.
    const double angle = f > 0.0 ? std::min(kMaxDefaultAngle, side * 0.5 / f) : kMaxDefaultAngle;
    const double c = std::cos(angle), s = std::sin(angle);
    R->Identity();
    if (bRight) {
        R->m_dMatrix[0][0] = c;
        R->m_dMatrix[0][2] = -s;
        R->m_dMatrix[2][0] = s;
        R->m_dMatrix[2][2] = c;
    } else {
        R->m_dMatrix[1][1] = c;
        R->m_dMatrix[1][2] = -s;
        R->m_dMatrix[2][1] = s;
        R->m_dMatrix[2][2] = c;
    }
}

// Fits all twins, then every set with one or two left out, and keeps the fit with the smallest
// MedianDist. Forty twins mean 1 + 40 + 780 = 821 fits. The result is 0 only when the fit on all
// twins fails; a reduced set that fails is passed over.
long CMotionEstimation::RobustMotionEstimation(double a[][3], double b[][3], long n,
                                               CStitchTransform* R) {
    CStitchTransform best;
    if (!SVDMotionEstimation(a, b, n, &best)) return 0;
    double dBest = MedianDist(a, b, n, &best);

    // The fit without twin i, and the best fit without i and a later twin j:
    // each i on a worker, then taken in the order of a single pass, so the
    // first of equal residuals wins as it would there.
    struct Fit {
        CStitchTransform R;
        double d = std::numeric_limits<double>::infinity();
        void Offer(const CStitchTransform& r, double dist) {
            if (dist < d) R = r, d = dist;
        }
    };
    // At least four twins stay in every reduced set: five allow one to go, six allow two.
    const bool leaveOne = n > 4, leaveTwo = n > 5;
    std::vector<Fit> withoutOne(leaveOne ? static_cast<size_t>(n) : 0);
    std::vector<Fit> withoutTwo(leaveTwo ? static_cast<size_t>(n) : 0);
    // A worker's failure to get memory is thrown again here, on the caller's thread.
    std::atomic<bool> outOfMemory{false};
    // Worker i writes only slot i of the two vectors, which are sized beforehand, so the slots
    // need no lock.
    tessaro::ParallelFor(0, leaveOne ? n : 0, [&](long i) {
        try {
            std::vector<double> subsetA(static_cast<size_t>(3 * n)), subsetB(subsetA.size());
            auto* sa = reinterpret_cast<double(*)[3]>(subsetA.data());
            auto* sb = reinterpret_cast<double(*)[3]>(subsetB.data());
            const auto tryWithout = [&](long j, Fit& fit) {
                const long m = Subset(a, n, i, j, sa);
                Subset(b, n, i, j, sb);
                CStitchTransform Ri;
                if (SVDMotionEstimation(sa, sb, m, &Ri)) fit.Offer(Ri, MedianDist(sa, sb, m, &Ri));
            };
            tryWithout(-1, withoutOne[i]);
            if (leaveTwo)
                for (long j = i + 1; j < n; ++j) tryWithout(j, withoutTwo[i]);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory) throw std::bad_alloc();
    // Single omissions are compared before double ones and only a strictly smaller residual
    // replaces the best, so the result does not depend on how the workers were scheduled.
    for (const std::vector<Fit>* pass : {&withoutOne, &withoutTwo})
        for (const Fit& fit : *pass)
            if (fit.d < dBest) {
                best = fit.R;
                dBest = fit.d;
            }
    *R = best;
    return 1;
}

// Scores a fit by its three best twins, so wrong twins do not raise the score while three good
// ones exist. Residuals 5, 1, 4, 2, 3 are sorted to 1, 2, 3 in front and the result is 3.
double CMotionEstimation::MedianDist(double a[][3], double b[][3], long n, CStitchTransform* R) {
    if (n <= 0) return 0.0;
    std::vector<double> e(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) {
        double q[3];
        R->MultipleVector(b[k], q);
        const double dx = q[0] - a[k][0], dy = q[1] - a[k][1], dz = q[2] - a[k][2];
        e[k] = dx * dx + dy * dy + dz * dz;
    }
    // Three selection passes put the three smallest values first.
    const long passes = std::min(3L, n);
    for (long p = 0; p < passes; ++p) {
        double smallest = 9.99e99;
        long at = p;
        for (long k = p; k < n; ++k)
            if (e[k] < smallest) {
                smallest = e[k];
                at = k;
            }
        std::swap(e[p], e[at]);
    }
    return e[passes - 1];
}

// Sums the products a b^T into H, splits H into U W V^T and takes U V^T, the orthogonal matrix
// that best carries the b rays onto the a rays. SVDcompute overwrites H with U, which is why the
// product reads H.
long CMotionEstimation::SVDMotionEstimation(double a[][3], double b[][3], long n,
                                            CStitchTransform* R) {
    OneBased3x3 H, V;
    double w[4] = {};
    for (long k = 0; k < n; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) H.rows[i + 1][j + 1] += a[k][i] * b[k][j];
    if (!SVDcompute(H.rows, 3, 3, V.rows, w)) return 0;

    const auto product = [&](CStitchTransform& out) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k) s += H.rows[i + 1][k + 1] * V.rows[j + 1][k + 1];
                out.m_dMatrix[i][j] = s;
            }
    };
    CStitchTransform result;
    product(result);
    if (result.Determinant() < 0.0) {
        // U V^T is a reflection: flip the direction of least weight so the fit
        // stays a proper rotation.
        int weakest = 1;
        // SVDcompute does not sort its weights, so the smallest has to be looked for: weights 3,
        // 0.2, 1 select column 2.
        for (int k = 2; k <= 3; ++k)
            if (w[k] < w[weakest]) weakest = k;
        for (int j = 1; j <= 3; ++j) V.rows[j][weakest] = -V.rows[j][weakest];
        product(result);
    }
    *R = result;
    return 1;
}

// Golub-Reinsch decomposition a = U W V^T with indexes counted from 1. v receives V itself, not
// its transpose, and w ends up non-negative but unsorted. The stages hand data on through w
// (diagonal), rv1 (superdiagonal) and the Householder vectors left in a, so their order is fixed.
// When the iteration limit ends the work with 0, the arrays hold unfinished values.
int CMotionEstimation::SVDcompute(double** a, int m, int n, double** v, double* w) {
    if (m < n) return 0;
    std::unique_ptr<double[]> rv1(new double[n + 1]());
    int l = 1;
    double g = 0.0, scale = 0.0, anorm = 0.0;

    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        // g and scale still come from the row step of the previous pass; their product is the
        // entry above w[i], and zero for i = 1.
        rv1[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        if (i <= m) {
            // Dividing by the column's absolute sum keeps the squares in range; an all-zero column
            // needs no reflection and is skipped.
            for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                const double f = a[i][i];
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. A
                // column (3, 4) has scale 7 and f = 3/7, so g = -5/7, f - g = 8/7 and w[i] = -5.
                g = -Sign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j <= n; ++j) {
                    double sum = 0.0;
                    for (int k = i; k <= m; ++k) sum += a[k][i] * a[k][j];
                    const double factor = sum / h;
                    for (int k = i; k <= m; ++k) a[k][j] += factor * a[k][i];
                }
                for (int k = i; k <= m; ++k) a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -Sign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
                for (int j = l; j <= m; ++j) {
                    double sum = 0.0;
                    for (int k = l; k <= n; ++k) sum += a[j][k] * a[i][k];
                    for (int k = l; k <= n; ++k) a[j][k] += sum * rv1[k];
                }
                for (int k = l; k <= n; ++k) a[i][k] *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Right-hand transformations.
    for (int i = n; i >= 1; --i) {
        // g is rv1[i + 1] and l is i + 1, both set at the end of the previous pass, so the columns
        // must be taken from last to first.
        if (i < n) {
            if (g != 0.0) {
                for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j <= n; ++j) {
                    double s = 0.0;
                    for (int k = l; k <= n; ++k) s += a[i][k] * v[k][j];
                    for (int k = l; k <= n; ++k) v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Left-hand transformations.
    for (int i = std::min(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                double s = 0.0;
                for (int k = l; k <= m; ++k) s += a[k][i] * a[k][j];
                const double f = (s / a[i][i]) * g;
                for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
            }
            for (int j = i; j <= m; ++j) a[j][i] *= g;
        } else {
            // A zero weight leaves no vector to normalise; the column is cleared and the increment
            // below starts it as a unit vector.
            for (int j = i; j <= m; ++j) a[j][i] = 0.0;
        }
        ++a[i][i];
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps.
    for (int k = n; k >= 1; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                // An entry counts as zero when adding it leaves anorm unchanged, as 1e-17 does
                // beside 1.0. rv1[1] is zero at every search, so for finite input the loop stops
                // at l = 1 before w[0] is used.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            // Here w[l - 1] is negligible but rv1[l] is not: rotations of column l - 1 with
            // columns l to k drive rv1[l] to zero, so the block splits there.
            if (cancel) {
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    double h = Pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        const double y = a[j][nm], z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                // Turning the V column together with the weight keeps the product U W V^T
                // unchanged.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            if (its == 30) return 0;
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            // The shift comes from the lowest 2x2 block and speeds up the decay of rv1[k].
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Each step rotates columns j and j + 1 of v and then the same columns of a, pushing
            // the unwanted entry down the bidiagonal until it leaves at k.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = Pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = Pythag(f, h);
                w[j] = z;
                // With z zero any rotation will do, so the previous c and s are kept and the
                // division is avoided.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return 1;
}

// Gauss-Newton over the angle and the two shifts, starting from the identity and running a fixed
// 51 steps without a convergence test. T is written whatever happens; the return value tells only
// whether the last step's system could be solved. With no twins that system is all zero, so T is
// the identity and the result 0.
long CMotionEstimation::ComputeRigidTransform(double a[][3], double b[][3], long n,
                                              CStitchTransform* T, double* pResidual) {
    double alpha = 0.0, tx = 0.0, ty = 0.0;
    double delta[3] = {0.0, 0.0, 0.0};
    int solved = 0;
    for (int iteration = 0; iteration < 51; ++iteration) {
        const double c = std::cos(alpha), s = std::sin(alpha);
        double JtJ[9] = {};
        double Jtr[3] = {};
        for (long k = 0; k < n; ++k) {
            const double x = b[k][0], y = b[k][1];
            const double xp = x * c - y * s + tx;
            const double yp = x * s + y * c + ty;
            // Two equations per twin, one for x and one for y. The first column is the rate at
            // which the placed point moves when turned about the origin, the other two belong to
            // the shifts.
            const double rows[2][3] = {{-yp, 1.0, 0.0}, {xp, 0.0, 1.0}};
            const double r[2] = {a[k][0] - xp, a[k][1] - yp};
            for (int q = 0; q < 2; ++q)
                for (int i = 0; i < 3; ++i) {
                    Jtr[i] += rows[q][i] * r[q];
                    for (int j = 0; j < 3; ++j) JtJ[i * 3 + j] += rows[q][i] * rows[q][j];
                }
        }
        double L[9], y[3];
        solved = SolvePDEquation(JtJ, Jtr, delta, 3, L, y);
        alpha += delta[0];
        tx += delta[1];
        ty += delta[2];
    }
    const double c = std::cos(alpha), s = std::sin(alpha);
    const double M[3][3] = {{c, -s, tx}, {s, c, ty}, {0.0, 0.0, 1.0}};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) T->m_dMatrix[r][q] = M[r][q];
    if (pResidual) {
        double sum = 0.0;
        for (long k = 0; k < n; ++k) {
            const double dx = c * b[k][0] - s * b[k][1] + tx - a[k][0];
            const double dy = s * b[k][0] + c * b[k][1] + ty - a[k][1];
            sum += dx * dx + dy * dy;
        }
        *pResidual = n > 0 ? sum / n : 0.0;
    }
    return solved;
}

// Factors a symmetric matrix, stored by rows, into L L^T; only A's diagonal and the part above it
// are read. {4, 2, 2, 3} gives {2, 0, 1, 1.414}.
int CMotionEstimation::CholeskyDecompose(const double* A, int n, double* L) {
    std::fill(L, L + n * n, 0.0);
    for (int i = 0; i < n; ++i) {
        double d = A[i * n + i];
        for (int k = 0; k < i; ++k) d -= L[i * n + k] * L[i * n + k];
        L[i * n + i] = d;
        for (int j = i + 1; j < n; ++j) {
            double v = A[i * n + j];
            for (int k = 0; k < i; ++k) v -= L[j * n + k] * L[i * n + k];
            L[j * n + i] = v;
        }
        // A pivot not above zero means that A is not positive definite, as when there are no
        // twins; L is then left half filled.
        if (L[i * n + i] <= 0.0) return 0;
        L[i * n + i] = std::sqrt(L[i * n + i]);
        for (int j = i + 1; j < n; ++j) L[j * n + i] /= L[i * n + i];
    }
    return 1;
}

// Solves L y = b and then L^T x = y, with L and y as the caller's scratch of n * n and n values. A
// = {4, 2, 2, 3} and b = {8, 7} give y = {4, 2.121} and x = {1.25, 1.5}. On failure x is
// untouched.
int CMotionEstimation::SolvePDEquation(const double* A, const double* b, double* x, int n,
                                       double* L, double* y) {
    if (!CholeskyDecompose(A, n, L)) return 0;
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= L[i * n + k] * y[k];
        y[i] = s / L[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < n; ++k) s -= L[k * n + i] * x[k];
        x[i] = s / L[i * n + i];
    }
    return 1;
}

// Sends p out as a ray of B at depth -f, turns it by R and meets it with A's image plane at the
// same depth. f is at full size and divided by the zoom here, while p and the centres are in the
// level's pixels.
tagPOINT CMotionEstimation::RotatePoint(const CStitchTransform* R, double f, long level, tagPOINT p,
                                        double cxA, double cyA, double cxB, double cyB) {
    const double z = -f / static_cast<double>(CStitchPyramid::ZoomRatio(level));
    const double d[3] = {p.x - cxB, p.y - cyB, z};
    double q[3];
    R->MultipleVector(d, q);
    // A ray parallel to the image plane has no image point: send it far outside
    // every image instead of dividing by zero.
    constexpr double kFar = 1 << 28;
    const auto place = [&](double num, double centre) {
        if (q[2] == 0.0) return static_cast<int32_t>(num >= 0.0 ? kFar : -kFar);
        // The added 0.5 followed by truncation rounds to the nearest pixel from 0 upwards: 10.6
        // becomes 11.
        const double v = z * num / q[2] + centre + 0.5;
        // The test is negated so that a NaN is caught too; both limits fit into int32_t, which
        // keeps the cast below defined.
        if (!(std::fabs(v) < kFar)) return static_cast<int32_t>(v > 0.0 ? kFar : -kFar);
        return static_cast<int32_t>(std::trunc(v));
    };
    return tagPOINT{place(q[0], cxA), place(q[1], cyA)};
}
