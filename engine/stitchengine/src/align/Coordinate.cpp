/*
 * Turns the links between neighbouring images into one pose per image in a common frame, then
 * turns that frame upright. Run picks the path by layout: a row or a column is chained link by
 * link, while tiles are chained and then relaxed against all their neighbours. Except for a
 * telephoto lens, each path estimates a common axis and applies correcting rotations to all poses.
 * PanoramaRun serves a full circle: it first adjusts the shared focal length until the links
 * close, re-estimating them at each trial. The links must be filled in before either entry is
 * called; the poses are overwritten.
 */
#include "Coordinate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "MotionEstimation.h"
#include "StitchOptions.h"
#include "StitchTransform.h"
#include "Vector3.h"

namespace {

constexpr double kQuarterPi = 0.7853981633974483;
constexpr int kRelaxationSweeps = 50;
constexpr int kBisectionSteps = 20;

bool ScaleToUnit(double* v) {
    return vector3::Normalize(v);
}

double Dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

CStitchTransform Transposed(const CStitchTransform& m) {
    CStitchTransform t;
    m.Transpose(&t);
    return t;
}

}  // namespace

void CCoordinate::CrossProduct(const double* a, const double* b, double* out) {
    vector3::Cross(a, b, out);
}

void CCoordinate::Evaluate2DArray(double m[3][3], const double* a, const double* b,
                                  const double* c) {
    vector3::SetColumns(m, a, b, c);
}

// Rays are in the image's own frame, with y up and the view along -z, measured from the centre of
// the pixel grid. A 641 by 481 image gives (-320, 240, -f) and (-320, -240, -f).
void CCoordinate::CornerRays(long col, long row, double leftTop[3], double leftBottom[3]) const {
    const CStitchElement* e = m_pOptions->m_matrix.GetElement(col, row);
    const double w = e ? e->m_lWidth : 0, h = e ? e->m_lHeight : 0;
    const double f = m_pOptions->m_camera.m_dFocalLength;
    leftTop[0] = leftBottom[0] = (1 - w) * 0.5;
    leftTop[1] = (h - 1) * 0.5;
    leftBottom[1] = (1 - h) * 0.5;
    leftTop[2] = leftBottom[2] = -f;
}

// The first image gets the identity, so the common frame starts out as its frame. A missing image
// is passed over, and the product so far carries on to the next one.
void CCoordinate::ChainLinks(unsigned long bRight) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = bRight ? m.m_lCols : m.m_lRows;
    CStitchTransform G;
    G.Identity();
    // G_k = L_0 (L_1 (... L_{k-1})): each link is applied on the right.
    for (long k = 0; k < n; ++k) {
        CStitchElement* e = bRight ? m.GetElement(k, 0) : m.GetElement(0, k);
        if (!e) continue;
        e->m_tfImage = G;
        G = G.Multiple(bRight ? &e->m_tfRight : &e->m_tfDown);
    }
}

// C is applied on the left, so it turns the common frame and leaves the relative rotation of any
// two images unchanged.
void CCoordinate::ApplyToAll(const CStitchTransform& C) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    for (long r = 0; r < m.m_lRows; ++r)
        for (long c = 0; c < m.m_lCols; ++c)
            if (CStitchElement* e = m.GetElement(c, r)) {
                e->m_tfImage = C.Multiple(&e->m_tfImage);
                VerifyTransform(&e->m_tfImage, m_pOptions->m_camera.m_lLens);
            }
}

long CCoordinate::Run() {
    switch (m_pOptions->m_matrix.m_lStyle) {
        case STITCH_HORIZONTAL:
            return CoordinateLandscape();
        case STITCH_VERTICAL:
            return CoordinateSkyscraper();
        case STITCH_TILE:
            return CoordinateWideangle();
        default:
            return 0;
    }
}

// Panning turns all images about nearly the same axis. That axis is found from the poses and made
// vertical, which keeps the row from climbing or sagging.
long CCoordinate::CoordinateLandscape() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long lens = m_pOptions->m_camera.m_lLens;
    ChainLinks(1);
    if (lens == LENS_TELEPHOTO) return 0;
    const long n = m.m_lCols;
    double A[4][4] = {};
    for (long k = 1; k < n; ++k) {
        CStitchElement* e = m.GetElement(k, 0);
        if (!e) continue;
        VerifyTransform(&e->m_tfImage, lens);
        double flat[9], a[3], angle = 0;
        e->m_tfImage.ToArray(flat);
        if (!UOM2AxisAngle(flat, a, &angle)) continue;
        if (a[1] < 0)
            for (double& v : a) v = -v;
        // The sum of outer products has its strongest direction along the axis the images share.
        // Indices start at 1 because SVDcompute is handed 1-based arrays; row and column 0 stay
        // unused.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) A[i + 1][j + 1] += a[i] * a[j];
    }
    double V[4][4] = {};
    double w[4] = {};
    double* aRows[4] = {A[0], A[1], A[2], A[3]};
    double* vRows[4] = {V[0], V[1], V[2], V[3]};
    CMotionEstimation::SVDcompute(aRows, 3, 3, vRows, w);
    // The singular values are not taken to be sorted, so the largest is looked for here and its
    // column of V becomes the axis.
    const int best = (w[1] > w[2] && w[1] > w[3]) ? 1 : (w[2] > w[3] ? 2 : 3);
    double u[3] = {V[1][best], V[2][best], V[3][best]};
    if (u[1] < 0)
        for (double& v : u) v = -v;

    // Drop the component along the middle image's x axis.
    if (const CStitchElement* mid = m.GetElement(n / 2, 0)) {
        // M's transpose is its inverse, so t is the axis as the middle image sees it. With x set
        // to 0 and the result turned back, the new vertical is at right angles to that image's x
        // axis, which keeps it level.
        const CStitchTransform& M = mid->m_tfImage;
        double t[3];
        Transposed(M).MultipleVector(u, t);
        const double yz[3] = {0, t[1], t[2]};
        M.MultipleVector(yz, u);
    }
    if (!ScaleToUnit(u)) u[0] = 0, u[1] = 1, u[2] = 0;
    if (u[1] < 0)
        for (double& v : u) v = -v;
    // 0.7 is the cosine of about 45.6 degrees. An axis tilted further than that from y is not
    // accepted as vertical, and y itself is used.
    if (u[1] < 0.7) u[0] = 0, u[1] = 1, u[2] = 0;

    CStitchTransform C;
    CompensateRotationLandscape(u, &C);
    ApplyToAll(C);
    return 0;
}

// A column is levelled by the images' common x axis, the first column of each pose. Two
// corrections follow: C1 brings that axis onto x, then C2 turns about x only and so does not
// disturb it.
long CCoordinate::CoordinateSkyscraper() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long lens = m_pOptions->m_camera.m_lLens;
    ChainLinks(0);
    if (lens == LENS_TELEPHOTO) return 0;
    double s[3] = {0, 0, 0};
    for (long k = 0; k < m.m_lRows; ++k) {
        CStitchElement* e = m.GetElement(0, k);
        if (!e) continue;
        VerifyTransform(&e->m_tfImage, lens);
        // An image whose x axis points to the other side would cancel part of the sum, so it is
        // left out.
        if (e->m_tfImage.m_dMatrix[0][0] > 0)
            for (int r = 0; r < 3; ++r) s[r] += e->m_tfImage.m_dMatrix[r][0];
    }
    if (!ScaleToUnit(s)) s[0] = 1, s[1] = 0, s[2] = 0;
    CStitchTransform C1;
    CompensateRotationSkyscraper(s, &C1);
    for (long k = 0; k < m.m_lRows; ++k)
        if (CStitchElement* e = m.GetElement(0, k)) e->m_tfImage = C1.Multiple(&e->m_tfImage);
    // C2 is measured on the poses as C1 has left them, so the loop above has to come first.
    CStitchTransform C2;
    CompensateRotationLeft(&C2);
    ApplyToAll(C2);
    return 0;
}

long CCoordinate::CoordinateWideangle() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long lens = m_pOptions->m_camera.m_lLens;
    CProcessingList list(m.m_lCols * m.m_lRows);
    m.GetProcessingList(&list);
    for (long i = 0; i < list.Count(); ++i) {
        long c, r;
        list.Get(i, &c, &r);
        // Every pose is reset before chaining, so no result of an earlier run can enter through a
        // neighbour.
        if (CStitchElement* e = m.GetElement(c, r)) e->m_tfImage.Identity();
    }
    // Entry 0 keeps the identity as the anchor. The list has to name a left or upper neighbour
    // before the image that uses it, or the chain would continue from a reset pose. The upper link
    // is used only where there is no left neighbour.
    for (long i = 1; i < list.Count(); ++i) {
        long c, r;
        list.Get(i, &c, &r);
        CStitchElement* e = m.GetElement(c, r);
        if (!e) continue;
        if (const CStitchElement* left = m.GetElement(c - 1, r))
            e->m_tfImage = left->m_tfImage.Multiple(&left->m_tfRight);
        else if (const CStitchElement* up = m.GetElement(c, r - 1))
            e->m_tfImage = up->m_tfImage.Multiple(&up->m_tfDown);
    }
    if (lens == LENS_TELEPHOTO) return 0;
    // Chaining used one link per image. The sweeps spread the disagreement of the remaining links
    // over the tiles, and they need the chained poses as a starting point.
    for (int sweep = 0; sweep < kRelaxationSweeps; ++sweep) RelaxationWideAngle(&list);
    // The mean of the y axes, taken over images that are not upside down, serves as the vertical.
    double s[3] = {0, 0, 0};
    for (long i = 0; i < list.Count(); ++i) {
        long c, r;
        list.Get(i, &c, &r);
        const CStitchElement* e = m.GetElement(c, r);
        if (e && e->m_tfImage.m_dMatrix[1][1] > 0)
            for (int k = 0; k < 3; ++k) s[k] += e->m_tfImage.m_dMatrix[k][1];
    }
    if (!ScaleToUnit(s)) s[0] = 0, s[1] = 1, s[2] = 0;
    CStitchTransform C;
    CompensateRotationWideAngle(s, &C);
    ApplyToAll(C);
    return 0;
}

// Each neighbour in the list predicts this image's pose, and the normalised sum of the predictions
// replaces it. Poses are updated in place, so later images of the same sweep already use the new
// values. Entry 0 is never moved; without it the whole set could drift.
void CCoordinate::RelaxationWideAngle(CProcessingList* list) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    for (long i = 1; i < list->Count(); ++i) {
        long c, r;
        list->Get(i, &c, &r);
        CStitchElement* e = m.GetElement(c, r);
        if (!e) continue;
        CStitchTransform S;
        S.Initial();
        if (list->IsInList(c - 1, r))
            if (const CStitchElement* n = m.GetElement(c - 1, r)) {
                const CStitchTransform t = n->m_tfImage.Multiple(&n->m_tfRight);
                S = S.Add(&t);
            }
        if (list->IsInList(c, r - 1))
            if (const CStitchElement* n = m.GetElement(c, r - 1)) {
                const CStitchTransform t = n->m_tfImage.Multiple(&n->m_tfDown);
                S = S.Add(&t);
            }
        if (list->IsInList(c + 1, r))
            if (const CStitchElement* n = m.GetElement(c + 1, r)) {
                // The link runs from this image to its neighbour, n = e * link, so the prediction
                // for e needs the inverse: e = n * transposed link.
                const CStitchTransform back = Transposed(e->m_tfRight);
                const CStitchTransform t = n->m_tfImage.Multiple(&back);
                S = S.Add(&t);
            }
        if (list->IsInList(c, r + 1))
            if (const CStitchElement* n = m.GetElement(c, r + 1)) {
                const CStitchTransform back = Transposed(e->m_tfDown);
                const CStitchTransform t = n->m_tfImage.Multiple(&back);
                S = S.Add(&t);
            }
        // A sum of rotations is in general not a rotation, so it has to be normalised before it
        // can serve as a pose.
        S.Normalize();
        e->m_tfImage = S;
    }
}

// Multiplies the links once round the circle, the last image's link back to the first included.
// For a turn about y the entry [0][2] is the sine of the angle, so it is 0 when the circle closes,
// and its sign tells on which side it misses.
double CCoordinate::WrapPanorama() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchTransform W;
    W.Identity();
    for (long k = 0; k < m.m_lCols; ++k)
        if (const CStitchElement* e = m.GetElement(k, 0)) W = W.Multiple(&e->m_tfRight);
    return W.m_dMatrix[0][2];
}

// Finds the focal length by bisection on the sign of WrapPanorama, levels the row, and returns the
// rotation still missing to close the circle as axis and angle.
long CCoordinate::PanoramaRun(double* axis, double* angle, long level) {
    CStitchMatrix& m = m_pOptions->m_matrix;
    double& focal = m_pOptions->m_camera.m_dFocalLength;
    double x = WrapPanorama();
    const double f0 = focal;
    double lo, hi;
    // The bracket reaches from f0 to one side by the share asin(|x|) / pi. With x = 0.5 that is
    // 1/6, so lo = 5/6 f0; at the limit of 1 it is one half. The min keeps asin within its domain
    // when rounding pushes x past 1.
    if (x > 0) {
        lo = f0 * (1 - std::asin(std::min(x, 1.0)) / std::numbers::pi);
        hi = f0;
    } else {
        lo = f0;
        hi = f0 * (1 + std::asin(std::min(-x, 1.0)) / std::numbers::pi);
    }
    CMotionEstimation motion(m_pOptions);
    for (int step = 0; step < kBisectionSteps; ++step) {
        const double mid = (lo + hi) * 0.5;
        // focal refers to the shared options, so the motion estimate below works with the trial
        // value and refreshes the links that WrapPanorama then reads.
        focal = mid;
        if (const long r = motion.Run(level)) return r;
        x = WrapPanorama();
        if (x > 0)
            hi = mid;
        else
            lo = mid;
    }
    // Twenty halvings shrink the bracket about a millionfold: from at most 500 pixels at f0 = 1000
    // to under 0.001.
    focal = (lo + hi) * 0.5;

    ChainLinks(1);
    const CStitchElement* last = m.GetElement(m.m_lCols - 1, 0);
    if (!last) return StitchErrFailed;
    // The last pose times its own link is the whole way round; its transpose is the rotation that
    // would undo the remaining gap.
    const CStitchTransform loop = last->m_tfImage.Multiple(&last->m_tfRight);
    CStitchTransform T = Transposed(loop);
    VerifyTransform(&T, m_pOptions->m_camera.m_lLens);
    double flat[9], a[3];
    T.ToArray(flat);
    if (!UOM2AxisAngle(flat, a, angle)) return StitchErrFailed;

    double s[3] = {0, 0, 0};
    for (long k = 0; k < m.m_lCols; ++k) {
        const CStitchElement* e = m.GetElement(k, 0);
        if (e && e->m_tfImage.m_dMatrix[1][1] > 0)
            for (int r = 0; r < 3; ++r) s[r] += e->m_tfImage.m_dMatrix[r][1];
    }
    if (!ScaleToUnit(s)) s[0] = 0, s[1] = 1, s[2] = 0;
    CStitchTransform C;
    CompensateRotationLandscape(s, &C);
    ApplyToAll(C);
    // The axis was found in the frame before levelling, so it has to be turned by the same C as
    // the poses.
    C.MultipleVector(a, axis);
    return 0;
}

// Long products can push entries slightly past 1 through rounding, and clamping brings them back
// into range. For a telephoto lens only the upper left 2 by 2 block is touched.
void CCoordinate::VerifyTransform(CStitchTransform* T, long lens) {
    auto& m = T->m_dMatrix;
    const auto clamp = [](double& v) { v = std::clamp(v, -1.0, 1.0); };
    clamp(m[0][0]);
    clamp(m[0][1]);
    clamp(m[1][0]);
    clamp(m[1][1]);
    if (lens == LENS_TELEPHOTO) return;
    clamp(m[0][2]);
    clamp(m[1][2]);
    clamp(m[2][0]);
    clamp(m[2][1]);
    clamp(m[2][2]);
}

// c is the cosine of the angle, from the trace. A turn of 30 degrees about y has trace 2.732, so c
// = 0.866, angle 0.5236 and axis (0, 1, 0). The result is 0 only when c lies outside -1..1 by more
// than the tolerance.
long CCoordinate::UOM2AxisAngle(const double m[9], double axis[3], double* angle) {
    const double c = (m[0] + m[4] + m[8] - 1) * 0.5;
    if (std::fabs(c) - 1 > 1e-8) return 0;
    double a[3] = {1, 0, 0};
    double theta = 0;
    // Near 0 and 180 degrees the sine in the divisor vanishes, so the default axis x and angle 0
    // are reported instead.
    if (std::fabs(c - 1) > 1e-8 && std::fabs(c + 1) > 1e-8) {
        theta = std::acos(c);
        const double s = std::sin(theta);
        a[0] = (m[7] - m[5]) / (2 * s);
        a[1] = (m[2] - m[6]) / (2 * s);
        a[2] = (m[3] - m[1]) / (2 * s);
    }
    if (!ScaleToUnit(a)) a[0] = 1, a[1] = 0, a[2] = 0;
    // Above 45 degrees the angle is reported as 0 but the axis stays valid; CoordinateLandscape
    // uses only the axis, so wide pans still count there.
    if (theta > kQuarterPi || theta < -kQuarterPi) theta = 0;
    std::copy(a, a + 3, axis);
    *angle = theta;
    return 1;
}

// Rodrigues' formula, row by row. a must have unit length, or the result is not a rotation.
void CCoordinate::AxisAngle2UOM(double m[9], const double a[3], double theta) {
    const double c = std::cos(theta), s = std::sin(theta), t = 1 - c;
    m[0] = a[0] * a[0] * t + c;
    m[1] = a[0] * a[1] * t - s * a[2];
    m[2] = a[0] * a[2] * t + s * a[1];
    m[3] = a[0] * a[1] * t + s * a[2];
    m[4] = a[1] * a[1] * t + c;
    m[5] = a[1] * a[2] * t - s * a[0];
    m[6] = a[0] * a[2] * t - s * a[1];
    m[7] = a[1] * a[2] * t + s * a[0];
    m[8] = a[2] * a[2] * t + c;
}

// Builds a right-handed frame with u as its y axis and x at right angles to p. Once transposed, it
// sends u to vertical and p into the plane x = 0, on the -z side. For u = (0, 1, 0) and p = (-320,
// 240, -f), x is along (f, 0, -320).
void CCoordinate::DeriveZ_Landscape(const double u[3], const double p[3], double m[3][3]) {
    double pu[3], X[3], Z[3];
    CrossProduct(p, u, pu);
    std::copy(pu, pu + 3, X);
    ScaleToUnit(X);
    CrossProduct(pu, u, Z);
    ScaleToUnit(Z);
    Evaluate2DArray(m, X, u, Z);
}

// p and q are scaled in place, since only for equal lengths does their sum halve the angle between
// them. Z is minus the part of that sum at right angles to x, so the middle direction ends up
// facing -z. x must have unit length.
void CCoordinate::DeriveZ_Skyscraper(const double x[3], double p[3], double q[3], double m[3][3]) {
    ScaleToUnit(p);
    ScaleToUnit(q);
    const double s[3] = {p[0] + q[0], p[1] + q[1], p[2] + q[2]};
    const double xs = Dot(x, s);
    double Z[3] = {x[0] * xs - s[0], x[1] * xs - s[1], x[2] * xs - s[2]};
    ScaleToUnit(Z);
    double Y[3];
    CrossProduct(Z, x, Y);
    Evaluate2DArray(m, x, Y, Z);
}

// Either left corner of the first image can be placed at x = 0. The frame built on the top corner
// is used if the bottom one then falls to its right, otherwise the one built on the bottom corner,
// so the outer corner marks the left edge.
void CCoordinate::CompensateRotationLandscape(const double u[3], CStitchTransform* C) {
    double a[3], b[3], m1[3][3], m2[3][3];
    CornerRays(0, 0, a, b);
    DeriveZ_Landscape(u, a, m1);
    DeriveZ_Landscape(u, b, m2);
    const double x1[3] = {m1[0][0], m1[1][0], m1[2][0]};
    C->EvaluateAndTranspose(Dot(x1, b) > 0 ? m1 : m2);
}

// Goes down the first column and rebuilds C whenever a left corner would land at negative x, so
// that this corner moves to x = 0. The corner rays of the first image found stand in for every
// row, which assumes images of equal size.
void CCoordinate::CompensateRotationWideAngle(const double u[3], CStitchTransform* C) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    C->Identity();
    long first = 0;
    while (first < m.m_lRows && !m.GetElement(0, first)) ++first;
    if (first == m.m_lRows) return;
    double a[3], b[3];
    CornerRays(0, first, a, b);
    for (long r = 0; r < m.m_lRows; ++r) {
        const CStitchElement* e = m.GetElement(0, r);
        if (!e) continue;
        double a1[3], b1[3], d[3][3];
        e->m_tfImage.MultipleVector(a, a1);
        e->m_tfImage.MultipleVector(b, b1);
        // Row 0 of C is its x axis, so this product is the corner's x after the correction.
        if (Dot(C->m_dMatrix[0], a1) < 0) {
            DeriveZ_Landscape(u, a1, d);
            C->EvaluateAndTranspose(d);
        }
        if (Dot(C->m_dMatrix[0], b1) < 0) {
            DeriveZ_Landscape(u, b1, d);
            C->EvaluateAndTranspose(d);
        }
    }
}

// The middle is taken between the bottom left corner of the first image and the top left corner of
// the last. The first ray needs no turning, because ChainLinks gives that image the identity.
void CCoordinate::CompensateRotationSkyscraper(const double x[3], CStitchTransform* C) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    double a[3], unused[3], lastTop[3], b[3], d[3][3];
    CornerRays(0, 0, unused, a);
    const long lastRow = m.m_lRows - 1;
    CornerRays(0, lastRow, lastTop, unused);
    if (const CStitchElement* last = m.GetElement(0, lastRow))
        last->m_tfImage.MultipleVector(lastTop, b);
    else
        std::copy(lastTop, lastTop + 3, b);
    DeriveZ_Skyscraper(x, a, b, d);
    C->EvaluateAndTranspose(d);
}

void CCoordinate::CompensateRotationLeft(CStitchTransform* C) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    double a[3], b[3];
    CornerRays(0, 0, a, b);
    // Starting from 0 limits e to zero or below: if no corner lies under the horizon, c is 1 and C
    // is the identity.
    double e = 0;
    const auto elevation = [](const double* v) {
        const double n = std::sqrt(v[1] * v[1] + v[2] * v[2]);
        return n > 0 ? v[1] / n : 0.0;
    };
    for (long r = 0; r < m.m_lRows; ++r) {
        const CStitchElement* el = m.GetElement(0, r);
        if (!el) continue;
        double a1[3], b1[3];
        el->m_tfImage.MultipleVector(a, a1);
        el->m_tfImage.MultipleVector(b, b1);
        e = std::min({e, elevation(a1), elevation(b1)});
    }
    // e and c are the sine and cosine of one angle about x. For e = -0.6, c is 0.8 and the
    // direction (0, 0, -1) moves to (0, -0.6, -0.8).
    const double c = std::sqrt(1 - e * e);
    const double rows[3][3] = {{1, 0, 0}, {0, c, -e}, {0, e, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) C->m_dMatrix[i][j] = rows[i][j];
}
