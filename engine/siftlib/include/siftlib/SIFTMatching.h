#pragma once

#include <siftlib/Ransac.h>
#include <siftlib/SIFT.h>
#include <siftlib/SIFTAffine.h>
#include <siftlib/keypoint.h>

#include <cstdint>
#include <vector>

namespace tessaro {

class SIFTObject;

// A candidate correspondence; the keypoints stay owned by their objects.
struct KeypointMatch {
    Keypoint* itsKey1 = nullptr;
    Keypoint* itsKey2 = nullptr;
    int32_t itsDist1 = 0;  // best descriptor distance
    int32_t itsDist2 = 0;  // second-best distance
};

// Seed of every matcher RANSAC run, so matching repeats exactly.
inline constexpr uint32_t kSIFTRansacSeed = 2008;

// RANSAC over keypoint matches with an affine model.
class RansacAffine : public CRansac<KeypointMatch> {
public:
    RansacAffine() : CRansac<KeypointMatch>(kSIFTRansacSeed) {}

    // Squared pixel distance between the mapped first point and the second.
    double Distance(KeypointMatch match) override;
    // Least-squares affine of the matches; true when it is not singular.
    bool FitModel(int n, KeypointMatch* matches) override;
    // itsModel = least-squares affine when n > 2 (all zero when unsolvable),
    // identity otherwise.
    void ComputeAffine(int n, const KeypointMatch* matches);

    SIFTAffine itsModel;
};

// Least-squares affine of the matches (n > 2), or false when the system is
// singular; `affine` is left untouched then.
bool FitAffine(int n, const KeypointMatch* matches, SIFTAffine& affine);

// True when the affine is non-singular with scales in [0.1, 10] and a shear
// at most twice either scale.
bool IsPlausibleAffine(const SIFTAffine& affine);

// Nearest-neighbour candidates in the order of the second object's keypoints:
// for each, the closest descriptor of the first object among those whose
// orientation differs by at most 0.2 radians (no wrap-around), kept when it
// is at most 80000 away and under 0.6 times as far as the second closest.
std::vector<KeypointMatch> FindCandidateMatches(const SIFTObject& first, const SIFTObject& second);

// Matches two detected objects (see ZQUV_SIFTMatching; -2 for a null object).
// `fitted`, when given, receives the affine fitted by this call (identity
// when none was fitted).
int SIFTMatching(SIFTObject* first, SIFTObject* second, std::vector<tagSIFTPOINT>& points,
                 SIFTAffine* fitted = nullptr);

}  // namespace tessaro
