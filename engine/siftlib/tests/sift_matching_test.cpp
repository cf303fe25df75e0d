/*
 * Checks the matching of two keypoint sets, from nearest-descriptor candidates to the geometric
 * stage and its affine model, on synthetic keypoints. AddKey fills an ObjectPair, and descriptors
 * from Bytes and Signature have distances that can be worked out by hand. The candidate tests hold
 * FindCandidateMatches against fixed cases and a brute-force reference. The SIFTMatching tests
 * feed in pairs that share one scale and shift, plus deliberate misfits, and check which survive.
 */
#include <siftlib/SIFT.h>
#include <siftlib/SIFTMatching.h>
#include <siftlib/SIFTObject.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tessaro {
namespace {

using Descriptor = std::vector<uint8_t>;

// Positions are not checked, so they must lie in 0..127. If one is listed twice, the later value
// wins.
Descriptor Bytes(std::initializer_list<std::pair<int, uint8_t>> set) {
    Descriptor d(128, 0);
    for (auto [at, value] : set) d[at] = value;
    return d;
}

// Descriptor i is far (2 * 255^2) from every other one.
Descriptor Signature(int i) {
    // The position wraps at 128, so 3 and 131 give the same descriptor. Signatures that must
    // differ within a test have to stay below 128.
    return Bytes({{i % 128, 255}});
}

// Appends at the end, and the tests rely on that order when they look up keypoints by index. Each
// keypoint has its own heap allocation, so pointers from get() stay valid while the list grows.
void AddKey(SIFTObject& object, float x, float y, float ori, Descriptor fv, float sigma = 2.0f) {
    auto key = std::make_unique<Keypoint>();
    key->itsX = x;
    key->itsY = y;
    key->itsOri = ori;
    key->itsSigma = sigma;
    key->itsOriFV = std::move(fv);
    object.keypoints.push_back(std::move(key));
}

struct ObjectPair {
    ObjectPair() {
        first.width = second.width = 400;
        first.height = second.height = 300;
    }
    SIFTObject first, second;
};

TEST(SIFTCandidates, OrientationGateAndDistanceTests) {
    const Descriptor zero(128, 0);
    // Its squared distance from zero is 4 * 65025 = 260100. The ratio limit is then 0.36 * 260100
    // = 93636, above both 80000 and 80001, so only the absolute limit decides those two cases.
    const Descriptor far4 = Bytes({{0, 255}, {1, 255}, {2, 255}, {3, 255}});
    // The gate compares plain differences: 0.05 and 6.25 count as 6.2 apart, though they are only
    // about 0.08 apart on the circle. The ratio test is strict: bytes 6 and 10 give 100 * 36
    // against 36 * 100 and fail, while 5 and 10 give 2500 < 3600 and pass.
    struct Case {
        const char* what;
        float oriA, oriB;
        Descriptor probe, near, far;  // near is the best, far the second-best neighbour of probe
        bool expected;
    } cases[] = {
        {"identical, 0.19 apart", 1.0f, 1.19f, Signature(3), Signature(3), Signature(9), true},
        {"identical, 0.21 apart", 1.0f, 1.21f, Signature(3), Signature(3), Signature(9), false},
        {"no wrap-around", 0.05f, 6.25f, Signature(3), Signature(3), Signature(9), false},
        {"best exactly 80000", 2.0f, 2.0f, zero, Bytes({{0, 200}, {1, 200}}), far4, true},
        {"best 80001", 2.0f, 2.0f, zero, Bytes({{0, 200}, {1, 200}, {5, 1}}), far4, false},
        {"equal best and second", 2.0f, 2.0f, Signature(3), Signature(3), Signature(3), false},
        {"ratio 0.36 squared fails", 2.0f, 2.0f, zero, Bytes({{7, 6}}), Bytes({{7, 10}}), false},
        {"ratio below passes", 2.0f, 2.0f, zero, Bytes({{7, 5}}), Bytes({{7, 10}}), true},
    };
    for (const Case& c : cases) {
        ObjectPair objects;
        AddKey(objects.first, 50, 50, c.oriA, c.near);
        AddKey(objects.first, 80, 80, c.oriA, c.far);
        AddKey(objects.second, 60, 60, c.oriB, c.probe);
        const std::vector<KeypointMatch> matches =
            FindCandidateMatches(objects.first, objects.second);
        EXPECT_EQ(matches.size(), c.expected ? 1u : 0u) << c.what;
        if (!matches.empty()) {
            EXPECT_EQ(matches[0].itsKey1, objects.first.keypoints[0].get()) << c.what;
            EXPECT_EQ(matches[0].itsKey2, objects.second.keypoints[0].get()) << c.what;
        }
    }
}

// Every b against every a in list order: the reference the indexed search must equal.
std::vector<KeypointMatch> ExhaustiveCandidates(const SIFTObject& first, const SIFTObject& second) {
    std::vector<KeypointMatch> matches;
    for (const auto& b : second.keypoints) {
        // 128 * 65025 = 8323200 is the largest squared distance between two 128-byte descriptors.
        // A lone neighbour inside the gate leaves secondBest at this value, so the ratio test
        // cannot reject a best of up to 80000.
        int32_t best = 128 * 65025, secondBest = best;
        Keypoint* remembered = nullptr;
        for (const auto& a : first.keypoints) {
            if (std::fabs(a->itsOri - b->itsOri) > 0.2) continue;
            const int32_t d = a->distSquared(b.get());
            // An equal distance must reach the else branch, where it lowers secondBest. Distances
            // 50, 20, 20 end with both values at 20, and 2000 < 720 is false, so an ambiguous
            // keypoint gets no match.
            if (d < best) {
                secondBest = best;
                best = d;
                remembered = a.get();
            } else {
                secondBest = std::min(secondBest, d);
            }
        }
        // Whole numbers keep the 0.36 limit exact. It is 0.6 squared, because the distances are
        // squared too.
        if (remembered != nullptr && best <= 80000 && 100LL * best < 36LL * secondBest)
            matches.push_back({remembered, b.get(), best, secondBest});
    }
    return matches;
}

TEST(SIFTCandidates, IndexedSearchEqualsExhaustiveSearch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> ori(0.0f, 6.28f);
    std::uniform_int_distribution<int> byte(0, 60);
    ObjectPair objects;
    std::vector<Descriptor> pool;
    for (int i = 0; i < 300; ++i) {
        Descriptor d(128);
        for (auto& v : d) v = static_cast<uint8_t>(byte(random));
        pool.push_back(d);
        // Repeated orientations and descriptors exercise the tie rules.
        AddKey(objects.first, 10, 10, i % 7 == 0 ? 1.5f : ori(random), d);
    }
    for (int i = 0; i < 300; ++i) {
        // 13 and 300 share no factor, so each pool descriptor is used exactly once, in shuffled
        // order.
        Descriptor d = pool[(i * 13) % pool.size()];
        // Pool values reach 60 and the increment 39, so the byte cannot wrap. The squared distance
        // to the source descriptor is (i % 40) squared: 0 for i = 40, 1521 for i = 39.
        d[i % 128] = static_cast<uint8_t>(d[i % 128] + i % 40);
        // 1.6 is within 0.2 of the 1.5 shared by every seventh keypoint of the first object, so
        // these keypoints have at least 43 neighbours to compare.
        AddKey(objects.second, 20, 20, i % 5 == 0 ? 1.6f : ori(random), d);
    }
    const auto expected = ExhaustiveCandidates(objects.first, objects.second);
    const auto actual = FindCandidateMatches(objects.first, objects.second);
    ASSERT_EQ(actual.size(), expected.size());
    // Keeps the test from passing on two nearly empty lists.
    EXPECT_GT(actual.size(), 20u);
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].itsKey1, expected[i].itsKey1) << i;
        EXPECT_EQ(actual[i].itsKey2, expected[i].itsKey2) << i;
        EXPECT_EQ(actual[i].itsDist1, expected[i].itsDist1) << i;
        EXPECT_EQ(actual[i].itsDist2, expected[i].itsDist2) << i;
    }
}

// n keypoint pairs related by x2 = scale * x1 + shift, spread over the image.
void AddMappedPairs(ObjectPair& objects, int n, float scale, float shiftX, float shiftY,
                    int firstSignature = 0) {
    // Seven pairs to a row, with rows and columns slightly slanted. Pair 8 (row 1, column 1) has x
    // = 40 + 37 + 3 = 80 and y = 30 + 29 + 5 = 64.
    for (int i = 0; i < n; ++i) {
        const float x =
            40.0f + 37.0f * static_cast<float>(i % 7) + 3.0f * static_cast<float>(i / 7);
        const float y =
            30.0f + 29.0f * static_cast<float>(i / 7) + 5.0f * static_cast<float>(i % 7);
        const float ori = 0.3f + 0.01f * static_cast<float>(i);
        AddKey(objects.first, x, y, ori, Signature(firstSignature + i));
        AddKey(objects.second, scale * x + shiftX, scale * y + shiftY, ori,
               Signature(firstSignature + i));
    }
}

TEST(SIFTMatching, NeedsFivePairsOfAPlausibleTransform) {
    struct Case {
        int pairs;
        float scale;
        long expected;
    } cases[] = {
        {3, 1.0f, 0},   {4, 1.0f, 0},   {5, 1.0f, 5},
        {30, 1.0f, 30}, {12, 0.5f, 12},  // a halving of size is plausible
        {50, 1.0f, 50},                  // above 41 the Hough filter runs too
    };
    for (const Case& c : cases) {
        ObjectPair objects;
        AddMappedPairs(objects, c.pairs, c.scale, 20.0f, 0.0f);
        // The stale point must vanish, even when the result is 0: the size check below leaves room
        // for two points per pair and nothing else.
        std::vector<tagSIFTPOINT> points{{9, 9}};
        EXPECT_EQ(ZQUV_SIFTMatching(&objects.first, &objects.second, &points), c.expected)
            << c.pairs << " pairs, scale " << c.scale;
        EXPECT_EQ(points.size(), 2 * static_cast<size_t>(c.expected));
    }
}

TEST(SIFTMatching, RecoversTheTranslationAndRejectsOutliers) {
    ObjectPair objects;
    AddMappedPairs(objects, 20, 1.0f, 20.0f, -7.0f);
    // Five wrong correspondences with unique descriptors.
    for (int i = 0; i < 5; ++i) {
        // Descriptor and orientation agree on both sides, so an outlier passes the candidate
        // search and only the geometric stage can reject it. The first one moves by (-240, -210)
        // instead of (20, -7).
        AddKey(objects.first, 300.0f - 30.0f * static_cast<float>(i), 250.0f, 0.5f,
               Signature(100 + i));
        AddKey(objects.second, 60.0f + 11.0f * static_cast<float>(i),
               40.0f + 50.0f * static_cast<float>(i), 0.5f, Signature(100 + i));
    }
    std::vector<tagSIFTPOINT> points;
    SIFTAffine affine;
    ASSERT_EQ(SIFTMatching(&objects.first, &objects.second, points, &affine), 20);
    EXPECT_NEAR(affine.a11, 1.0f, 1e-4f);
    EXPECT_NEAR(affine.a12, 0.0f, 1e-4f);
    EXPECT_NEAR(affine.tx, 20.0f, 1e-3f);
    EXPECT_NEAR(affine.ty, -7.0f, 1e-3f);
    // Points come in twos, the first image's and then the second's. The generated coordinates are
    // whole numbers, so rounding cannot disturb the differences.
    for (size_t i = 0; i < points.size(); i += 2) {
        EXPECT_EQ(points[i + 1].x - points[i].x, 20);
        EXPECT_EQ(points[i + 1].y - points[i].y, -7);
    }
}

TEST(SIFTMatching, DropsPairsNearAnEarlierPairOrOutsideTheImage) {
    ObjectPair objects;
    AddMappedPairs(objects, 6, 1.0f, 20.0f, 0.0f);
    // Within a pixel of the first pair's points.
    AddKey(objects.first, 40.6f, 30.4f, 0.3f, Signature(60));
    AddKey(objects.second, 61.2f, 30.0f, 0.3f, Signature(60));
    // Rounds to column 0 of the first image: outside [1, width - 2].
    AddKey(objects.first, 0.4f, 100.0f, 0.3f, Signature(61));
    // The shift matches that of the six good pairs and this point lies inside its image, so only
    // the first point's column can exclude the pair.
    AddKey(objects.second, 20.4f, 100.0f, 0.3f, Signature(61));
    std::vector<tagSIFTPOINT> points;
    EXPECT_EQ(ZQUV_SIFTMatching(&objects.first, &objects.second, &points), 6);
}

TEST(SIFTMatching, NullArgumentsLeaveTheOutputAlone) {
    ObjectPair objects;
    AddMappedPairs(objects, 8, 1.0f, 5.0f, 5.0f);
    std::vector<tagSIFTPOINT> points{{1, 2}};
    EXPECT_EQ(ZQUV_SIFTMatching(nullptr, &objects.second, &points), -2);
    EXPECT_EQ(ZQUV_SIFTMatching(&objects.first, nullptr, &points), -2);
    EXPECT_EQ(ZQUV_SIFTMatching(&objects.first, &objects.second, nullptr), -2);
    // A refused call must keep the caller's list, unlike a valid call that finds no pairs, which
    // empties it.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].y, 2);
}

TEST(SIFTMatching, NoKeypointsMeansNoPairs) {
    ObjectPair objects;
    AddMappedPairs(objects, 8, 1.0f, 5.0f, 5.0f);
    SIFTObject empty;
    std::vector<tagSIFTPOINT> points{{1, 2}};
    EXPECT_EQ(ZQUV_SIFTMatching(&objects.first, &empty, &points), 0);
    EXPECT_TRUE(points.empty());
}

TEST(SIFTCandidates, DescriptorsOfAnotherLengthAreNotCompared) {
    ObjectPair objects;
    AddKey(objects.first, 50, 50, 1.0f, Signature(3));
    // Equal to the 16-byte descriptor in the second object, yet only the two Signature(3)
    // keypoints may pair up.
    AddKey(objects.first, 60, 60, 1.0f, Descriptor(16, 0));
    AddKey(objects.first, 70, 70, 1.0f, Signature(9));
    AddKey(objects.second, 55, 55, 1.0f, Descriptor(16, 0));
    AddKey(objects.second, 65, 65, 1.0f, Signature(3));
    const std::vector<KeypointMatch> matches = FindCandidateMatches(objects.first, objects.second);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].itsKey1, objects.first.keypoints[0].get());
    EXPECT_EQ(matches[0].itsKey2, objects.second.keypoints[1].get());
}

TEST(SIFTAffinePlausibility, ScalesShearAndSingularity) {
    // The scale cases bracket the limits: 0.5 passes, 0.05 and 12 fail. The singular case has
    // determinant 1 * 1 - 2 * 0.5 = 0, and the last case is a turn of 10 degrees (cosine 0.9848,
    // sine 0.1736).
    struct Case {
        SIFTAffine affine;
        bool plausible;
    } cases[] = {
        {{1, 0, 0, 1, 20, 0}, true},
        {{0.5f, 0, 0, 0.5f, 0, 0}, true},
        {{0.05f, 0, 0, 0.05f, 0, 0}, false},
        {{12, 0, 0, 12, 0, 0}, false},
        {{-1, -1, -1, -0.2f}, false},  // shear over four times scale y
        {{1, 1.5f, 0, 1, 0, 0}, true},
        {{1, 2, 0.5f, 1, 0, 0}, false},  // singular
        {{0, 0, 0, 0, 0, 0}, false},
        {{-1, 0, 0, 1, 0, 0}, false},  // a mirror has no rotation part
        {{0.9848f, -0.1736f, 0.1736f, 0.9848f, 3, 4}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlausibleAffine(c.affine), c.plausible)
            << c.affine.a11 << " " << c.affine.a12 << " " << c.affine.a21 << " " << c.affine.a22;
}

TEST(RansacAffine, FitsThreeMatchesAndRejectsSingularSamples) {
    ObjectPair objects;
    AddMappedPairs(objects, 10, 1.0f, 3.0f, 4.0f);
    std::vector<KeypointMatch> matches = FindCandidateMatches(objects.first, objects.second);
    ASSERT_EQ(matches.size(), 10u);

    RansacAffine model;
    // These lie at (40, 30), (77, 35) and (80, 64), not on one line, as a unique affine needs.
    // Match 7 below took no part in the fit, so its zero distance tests the model on an unseen
    // pair.
    KeypointMatch spread[3] = {matches[0], matches[1], matches[8]};
    EXPECT_TRUE(model.FitModel(3, spread));
    EXPECT_NEAR(model.Distance(matches[7]), 0.0, 1e-6);

    // Three copies of one match: the system has no unique solution.
    std::vector<KeypointMatch> same(3, matches[0]);
    EXPECT_FALSE(model.FitModel(3, same.data()));
    // Two matches are too few: identity.
    model.ComputeAffine(2, matches.data());
    EXPECT_EQ(model.itsModel.a11, 1.0f);
    EXPECT_EQ(model.itsModel.tx, 0.0f);
}

}  // namespace
}  // namespace tessaro
