/*
 * Fits an affine map from the first keypoints of matches to the second ones and measures how well
 * a match obeys it. FitAffine does the least-squares work through lfit; RansacAffine keeps the
 * result in itsModel, which FitModel sets and Distance reads, so a fit has to come before
 * distances.
 */
#include "LeastSquares.h"

#include <siftlib/SIFTMatching.h>

#include <cmath>
#include <new>
#include <vector>

namespace tessaro {

namespace {

constexpr double kSingularDeterminant = 1e-10;
constexpr int kAffineUnknowns = 6;

}  // namespace

bool FitAffine(int n, const KeypointMatch* matches, SIFTAffine& affine) {
    // Two equations per match, unknowns a11, a12, a21, a22, tx, ty.
    std::vector<double> a(static_cast<size_t>(n) * 2 * kAffineUnknowns, 0.0);
    std::vector<double> b(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        const Keypoint& k1 = *matches[i].itsKey1;
        const Keypoint& k2 = *matches[i].itsKey2;
        // Each match fills two adjacent rows: the x equation uses columns 0, 1 and 4, the y
        // equation columns 2, 3 and 5.
        double* xRow = &a[static_cast<size_t>(2 * i) * kAffineUnknowns];
        double* yRow = xRow + kAffineUnknowns;
        xRow[0] = k1.itsX;
        xRow[1] = k1.itsY;
        xRow[4] = 1.0;
        yRow[2] = k1.itsX;
        yRow[3] = k1.itsY;
        yRow[5] = 1.0;
        b[2 * i] = k2.itsX;
        b[2 * i + 1] = k2.itsY;
    }
    double p[kAffineUnknowns];
    if (!lfit(p, a.data(), b.data(), 2 * n, kAffineUnknowns)) return false;
    affine = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
              static_cast<float>(p[3]), static_cast<float>(p[4]), static_cast<float>(p[5])};
    return true;
}

bool IsPlausibleAffine(const SIFTAffine& affine) {
    // Written as a negated comparison so that a NaN determinant is rejected too.
    if (!(std::fabs(affine.Determinant()) > kSingularDeterminant)) return false;
    float rotation, scaleX, scaleY, shear;
    affine.decompose(rotation, scaleX, scaleY, shear);
    auto scaleOk = [](float s) { return std::fabs(s) >= 0.1f && std::fabs(s) <= 10.0f; };
    // The scale checks come first, so the divisions never see a scale below 0.1 in magnitude. A
    // shear of 1.5 with scales 1 and 0.5 fails, as 1.5 / 0.5 is 3.
    return scaleOk(scaleX) && scaleOk(scaleY) && std::fabs(shear / scaleX) <= 2.0f &&
           std::fabs(shear / scaleY) <= 2.0f;
}

// The result is a squared distance, so a miss of 3 and 4 pixels gives 25, and a threshold must be
// squared as well.
double RansacAffine::Distance(KeypointMatch match) {
    float x, y;
    itsModel.Apply(match.itsKey1->itsX, match.itsKey1->itsY, x, y);
    const double dx = static_cast<double>(x) - match.itsKey2->itsX;
    const double dy = static_cast<double>(y) - match.itsKey2->itsY;
    return dx * dx + dy * dy;
}

bool RansacAffine::FitModel(int n, KeypointMatch* matches) {
    ComputeAffine(n, matches);
    return std::fabs(itsModel.Determinant()) > kSingularDeterminant;
}

void RansacAffine::ComputeAffine(int n, const KeypointMatch* matches) {
    if (n <= 2) {
        itsModel = SIFTAffine{};
        return;
    }
    // FitAffine leaves its output alone on failure, so clearing the model first gives a zero
    // determinant that makes FitModel return false, instead of keeping an earlier fit.
    itsModel = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    FitAffine(n, matches, itsModel);
}

}  // namespace tessaro
