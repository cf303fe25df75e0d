/*
 * Pairs the keypoints of two objects and returns the pairs as integer pixel positions. Candidates
 * come from a nearest-descriptor search limited to similar orientations, then pass through a Hough
 * filter and a RANSAC affine fit, which may both shrink the same matches vector, and the fitted
 * map must look plausible. The matches hold raw pointers into the two keypoint lists, so both
 * objects must outlive them unchanged. The entry point returns the number of pairs, or 0 when too
 * few are left at some stage.
 */
#include "HoughFilter.h"

#include <siftlib/SIFTMatching.h>
#include <siftlib/SIFTObject.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessaro {

namespace {

constexpr double kMaxOrientationGap = 0.2;
constexpr int32_t kMaxBestDistance = 80000;
constexpr size_t kSampleSize = 3;
constexpr double kInlierThreshold = 100.0;  // squared pixels
constexpr double kConfidence = 0.95;
constexpr int kMaxIterations = 500;
constexpr size_t kMinPairs = 5;

// The first object's descriptors ordered by orientation, so each keypoint of
// the second object only visits those within the orientation gap. Descriptors
// of another length than the first one's are left out: they cannot be compared.
class OrientationIndex {
public:
    // keys must not be empty, because front() sets the length that the other entries are held to.
    explicit OrientationIndex(const std::vector<std::unique_ptr<Keypoint>>& keys)
        : m_length(keys.front()->itsOriFV.size()) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i]->itsOriFV.size() == m_length) m_order.push_back(static_cast<int32_t>(i));
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](int32_t a, int32_t b) { return keys[a]->itsOri < keys[b]->itsOri; });
        m_orientations.resize(m_order.size());
        m_descriptors.resize(m_order.size() * m_length);
        for (size_t k = 0; k < m_order.size(); ++k) {
            const Keypoint& key = *keys[m_order[k]];
            m_orientations[k] = key.itsOri;
            std::copy_n(key.itsOriFV.begin(), m_length, m_descriptors.begin() + k * m_length);
        }
    }

    size_t Length() const { return m_length; }
    size_t size() const { return m_order.size(); }
    int32_t Index(size_t k) const { return m_order[k]; }
    float Orientation(size_t k) const { return m_orientations[k]; }
    const uint8_t* Descriptor(size_t k) const { return m_descriptors.data() + k * m_length; }

    // First position whose orientation may lie within the gap of `ori`.
    size_t FirstNear(float ori) const {
        // The extra 1e-3 absorbs float rounding at the edge of the window; the exact gap test in
        // the search has the last word.
        const float low = ori - static_cast<float>(kMaxOrientationGap) - 1e-3f;
        return static_cast<size_t>(
            std::lower_bound(m_orientations.begin(), m_orientations.end(), low) -
            m_orientations.begin());
    }

private:
    std::vector<int32_t> m_order;
    std::vector<float> m_orientations;
    size_t m_length;
    std::vector<uint8_t> m_descriptors;
};

}  // namespace

std::vector<KeypointMatch> FindCandidateMatches(const SIFTObject& first, const SIFTObject& second) {
    std::vector<KeypointMatch> matches;
    if (first.keypoints.empty() || second.keypoints.empty()) return matches;
    const OrientationIndex index(first.keypoints);
    // The largest distance possible, 255 squared for each byte: 8323200 for 128 bytes. It stands
    // in for a missing second neighbour, so at that length a lone candidate within
    // kMaxBestDistance passes the ratio test.
    const int32_t worst = static_cast<int32_t>(index.Length()) * 65025;
    for (const auto& b : second.keypoints) {
        if (b->itsOriFV.size() != index.Length()) continue;
        int32_t best = worst;
        int32_t secondBest = worst;
        int32_t bestIndex = -1;
        const float high = b->itsOri + static_cast<float>(kMaxOrientationGap) + 1e-3f;
        for (size_t k = index.FirstNear(b->itsOri);
             k < index.size() && index.Orientation(k) <= high; ++k) {
            if (std::fabs(index.Orientation(k) - b->itsOri) > kMaxOrientationGap) continue;
            const int32_t d =
                DescriptorDistSquared(index.Descriptor(k), b->itsOriFV.data(), index.Length());
            const int32_t candidate = index.Index(k);
            // Equal distances: the keypoint listed first in the first object wins.
            if (d < best || (d == best && bestIndex >= 0 && candidate < bestIndex)) {
                // The old best becomes the runner-up, so a tie leaves both values equal and fails
                // the ratio test below unless a closer one follows.
                secondBest = best;
                best = d;
                bestIndex = candidate;
            } else {
                secondBest = std::min(secondBest, d);
            }
        }
        // Squared distances make 36/100 a ratio of 0.6 between plain distances. With secondBest
        // 25000, a best of 8999 passes and 9000 does not.
        if (bestIndex >= 0 && best <= kMaxBestDistance &&
            100LL * best < 36LL * static_cast<int64_t>(secondBest))
            matches.push_back({first.keypoints[bestIndex].get(), b.get(), best, secondBest});
    }
    return matches;
}

namespace {

// Keeps the RANSAC consensus set; removal stops once 3 or fewer remain.
void KeepInliers(std::vector<KeypointMatch>& matches, const bool* inlier) {
    size_t remaining = matches.size();
    size_t write = 0;
    for (size_t read = 0; read < matches.size(); ++read) {
        // remaining counts the matches not yet dropped. Of five with only the first and last as
        // inliers, two go, then the fourth stays despite its flag because three are left.
        if (inlier[read] || remaining <= kSampleSize)
            matches[write++] = matches[read];
        else
            --remaining;
    }
    matches.resize(write);
}

bool InsideObject(int32_t x, int32_t y, const SIFTObject& object) {
    return x >= 1 && x <= object.width - 2 && y >= 1 && y <= object.height - 2;
}

bool Near(const tagSIFTPOINT& a, int32_t x, int32_t y) {
    return std::abs(a.x - x) <= 1 && std::abs(a.y - y) <= 1;
}

// Integer pairs inside both images; a pair whose either point lies within a
// pixel of an earlier pair's point is a duplicate.
void AppendPairs(const std::vector<KeypointMatch>& matches, const SIFTObject& first,
                 const SIFTObject& second, std::vector<tagSIFTPOINT>& points) {
    for (const KeypointMatch& m : matches) {
        // Adding 0.5 and truncating rounds to the nearest pixel; negative values, which truncate
        // upwards, fall outside the allowed range anyway.
        const auto x1 = static_cast<int32_t>(m.itsKey1->itsX + 0.5f);
        const auto y1 = static_cast<int32_t>(m.itsKey1->itsY + 0.5f);
        const auto x2 = static_cast<int32_t>(m.itsKey2->itsX + 0.5f);
        const auto y2 = static_cast<int32_t>(m.itsKey2->itsY + 0.5f);
        if (!InsideObject(x1, y1, first) || !InsideObject(x2, y2, second)) continue;
        bool duplicate = false;
        // points alternates first and second image, so i steps by pairs. Checking either end also
        // drops a second match to an already used spot in one image.
        for (size_t i = 0; i + 1 < points.size() && !duplicate; i += 2)
            duplicate = Near(points[i], x1, y1) || Near(points[i + 1], x2, y2);
        if (duplicate) continue;
        points.push_back({x1, y1});
        points.push_back({x2, y2});
    }
}

}  // namespace

int SIFTMatching(SIFTObject* first, SIFTObject* second, std::vector<tagSIFTPOINT>& points,
                 SIFTAffine* fitted) {
    if (first == nullptr || second == nullptr) return -2;
    // Cleared up front, so the early returns of 0 below leave no stale pairs.
    points.clear();
    if (fitted != nullptr) *fitted = SIFTAffine{};

    // Output needs four matches to survive; three candidates never get there.
    std::vector<KeypointMatch> matches = FindCandidateMatches(*first, *second);
    if (matches.size() < 4) return 0;

    HoughFilter(matches);

    RansacAffine ransac;
    ransac.SetData(static_cast<int>(matches.size()), static_cast<int>(kSampleSize), matches.data());
    if (!ransac.RansacRun(kInlierThreshold, kConfidence, kMaxIterations)) return 0;
    // The flags follow the order of matches as given to SetData, so nothing may reorder or remove
    // matches in between.
    KeepInliers(matches, ransac.m_pbInlier.get());

    SIFTAffine affine;
    if (matches.size() > 2) {
        affine = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        FitAffine(static_cast<int>(matches.size()), matches.data(), affine);
    }
    // Filled even when a check below rejects the result, so a fitted map does not mean that pairs
    // were found.
    if (fitted != nullptr) *fitted = affine;
    if (matches.size() < 4 || !IsPlausibleAffine(affine)) return 0;

    AppendPairs(matches, *first, *second, points);
    const size_t pairs = points.size() / 2;
    if (pairs < kMinPairs) {
        points.clear();
        return 0;
    }
    return static_cast<int>(pairs);
}

}  // namespace tessaro
