/*
 * Fits and scores the motion model that the RANSAC base class tries on samples of point twins.
 * FitModel turns a sample into vectors, lets CMotionEstimation solve them and leaves the answer in
 * m_model; Distance reads m_model, so a score belongs to the latest fit. The telephoto switch set
 * at construction picks plane pixels or unit rays in both methods.
 */
#include "MatchRansac.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "MotionEstimation.h"

CMatchRansac::CMatchRansac(double centerAX, double centerAY, double centerBX, double centerBY,
                           double focal, bool telephoto)
    : tessaro::CRansac<tagPOINT*>(kTwinRansacSeed),
      m_dCenterAX(centerAX),
      m_dCenterAY(centerAY),
      m_dCenterBX(centerBX),
      m_dCenterBY(centerBY),
      m_dFocal(focal),
      m_bTelephoto(telephoto) {}

// Returns a squared pixel distance, so a threshold must be squared too. The telephoto branch
// measures one way, second point onto first; the ray branch measures both ways and keeps the
// larger, so a twin has to fit in both images.
double CMatchRansac::Distance(tagPOINT* twin) {
    const tagPOINT p1 = twin[0], p2 = twin[1];
    const auto& m = m_model.m_dMatrix;
    if (m_bTelephoto) {
        const long long x = static_cast<long long>(m[0][0] * p2.x + m[0][1] * p2.y + m[0][2]);
        const long long y = static_cast<long long>(m[1][0] * p2.x + m[1][1] * p2.y + m[1][2]);
        const long long dx = x - p1.x, dy = y - p1.y;
        return static_cast<double>(dx * dx + dy * dy);
    }
    const tagPOINT forward = CMotionEstimation::RotatePoint(&m_model, m_dFocal, 0, p2, m_dCenterAX,
                                                            m_dCenterAY, m_dCenterBX, m_dCenterBY);
    // The inverse of a rotation is its transpose; the centres swap places for the way back.
    CStitchTransform back;
    m_model.Transpose(&back);
    const tagPOINT backward = CMotionEstimation::RotatePoint(&back, m_dFocal, 0, p1, m_dCenterBX,
                                                             m_dCenterBY, m_dCenterAX, m_dCenterAY);
    const double d1 = std::pow(double(forward.x) - p1.x, 2) + std::pow(double(forward.y) - p1.y, 2);
    const double d2 =
        std::pow(double(backward.x) - p2.x, 2) + std::pow(double(backward.y) - p2.y, 2);
    return std::max(d1, d2);
}

bool CMatchRansac::FitModel(int n, tagPOINT** twins) {
    if (n <= 0) return false;
    std::vector<tagPOINT> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
    std::vector<double> a(static_cast<size_t>(3 * n)), b(static_cast<size_t>(3 * n));
    for (int k = 0; k < n; ++k) {
        first[k] = twins[k][0];
        second[k] = twins[k][1];
        double* ak = &a[3 * k];
        double* bk = &b[3 * k];
        if (m_bTelephoto) {
            ak[0] = first[k].x, ak[1] = first[k].y, ak[2] = 1.0;
            bk[0] = second[k].x, bk[1] = second[k].y, bk[2] = 1.0;
        } else {
            ak[0] = first[k].x - m_dCenterAX, ak[1] = first[k].y - m_dCenterAY, ak[2] = -m_dFocal;
            bk[0] = second[k].x - m_dCenterBX, bk[1] = second[k].y - m_dCenterBY, bk[2] = -m_dFocal;
            CMotionEstimation::Normalize(ak);
            CMotionEstimation::Normalize(bk);
        }
    }
    // A sample of fewer than three twins, or one whose points line up in either image, is refused
    // before m_model is touched.
    if (IsCoLine(n, first.data()) || IsCoLine(n, second.data())) return false;
    CMotionEstimation estimator;
    auto* av = reinterpret_cast<double(*)[3]>(a.data());
    auto* bv = reinterpret_cast<double(*)[3]>(b.data());
    if (m_bTelephoto) return estimator.ComputeRigidTransform(av, bv, n, &m_model, nullptr) != 0;
    return estimator.RobustMotionEstimation(av, bv, n, &m_model) != 0;
}

bool CMatchRansac::IsCoLine(int n, const tagPOINT* points) {
    if (n < 3) return true;
    const auto dist = [&](int i, int j) {
        const double dx = double(points[i].x) - points[j].x, dy = double(points[i].y) - points[j].y;
        return std::sqrt(dx * dx + dy * dy);
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const double a = dist(i, j), b = dist(j, k), c = dist(i, k);
                const double m = std::max({a, b, c});
                // The two shorter sides together exceed the longest by less than 1 in a flat
                // triangle: (0,0), (10,0), (5,1) give 0.2 and count as a line, while (5,3) as
                // third point gives 1.66 and does not.
                if (a + b + c - 2.0 * m >= 1.0) return false;
            }
    return true;
}
