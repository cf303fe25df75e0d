/*
 * Tests detection from pixel array to finished keypoints, and the steps inside it: scale-space
 * parameters, grey conversion, smoothing, gradient angle and upsampling. The inner steps are
 * compared with plain reference code or small tables. The full runs use synthetic pictures of
 * Gaussian blobs, whose centres are where keypoints should appear. An object is created from a
 * pixel array, goes through detection once and is then released; the last tests cover progress,
 * cancelling and refused calls.
 */
#include "KeypointDescriptor.h"
#include "ScaleSpace.h"

#include <siftlib/SIFT.h>
#include <siftlib/SIFTObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace tessaro {
namespace {

struct ReleaseObject {
    // The release call takes the address of a pointer and clears it. Here that is only the
    // deleter's own parameter.
    void operator()(SIFTObject* object) const { ZQUV_ReleaseObject(&object); }
};
using ObjectPtr = std::unique_ptr<SIFTObject, ReleaseObject>;

// A B,G,R image with equal channels.
struct GreyPicture {
    // Rows are stored without padding, so the stride is width * 3. A size of 0 x 0 leaves bytes
    // empty.
    int32_t width, height;
    std::vector<unsigned char> bytes;

    GreyPicture(int32_t w, int32_t h, unsigned char fill = 50)
        : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3, fill) {}

    void Set(int32_t x, int32_t y, unsigned char v) {
        unsigned char* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = p[1] = p[2] = v;
    }
    // Borrows the bytes, so the picture must outlive the array.
    _tagPixelArray Array() const { return {0, width, height, width * 3, bytes.data()}; }
};

struct Blob {
    float x, y, sigma;
};

GreyPicture BlobPicture(int32_t w, int32_t h, const std::vector<Blob>& blobs) {
    GreyPicture picture(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // A blob rises from 40 to 220 at its centre; one sigma away it is still about 149.
            // Overlapping blobs can add up to more, hence the cap at 255 before the cast.
            float v = 40.0f;
            for (const Blob& b : blobs) {
                const float r2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
                v += 180.0f * std::exp(-r2 / (2 * b.sigma * b.sigma));
            }
            picture.Set(x, y, static_cast<unsigned char>(std::min(v, 255.0f)));
        }
    }
    return picture;
}

ObjectPtr Detect(const GreyPicture& picture, long* result = nullptr) {
    const _tagPixelArray array = picture.Array();
    ObjectPtr object(ZQUV_CreateObject(&array));
    // -99 stands for failed creation and differs from the codes the tests expect from detection
    // (0, -1, -2, -3). The object is returned even when detection reports an error, so a test can
    // inspect it.
    const long r = object ? ZQUV_SIFTDetecting(object.get(), 0, 100, nullptr, nullptr) : -99;
    if (result != nullptr) *result = r;
    return object;
}

TEST(ScaleSpaceParam, OctavesFollowTheShorterSide) {
    // A shorter side below 32 gives one octave, 32 to 63 two, and from 64 on three, which is also
    // what 1536 gets. Numbering starts at -1, so the returned omax is the number of octaves minus
    // 2.
    struct Case {
        int32_t w, h, octaves, omax;
    } cases[] = {
        {0, 0, 1, -1},   {31, 500, 1, -1}, {32, 32, 2, 0},
        {500, 63, 2, 0}, {64, 64, 3, 1},   {2048, 1536, 3, 1},
    };
    for (const Case& c : cases) {
        SIFTObject object;
        object.width = c.w;
        object.height = c.h;
        EXPECT_EQ(object.SetScaleSpaceParam(), c.omax) << c.w << "x" << c.h;
        EXPECT_EQ(object.ssParam.O, c.octaves) << c.w << "x" << c.h;
        EXPECT_EQ(object.ssParam.omin, -1);
        EXPECT_EQ(object.ssParam.smin, -1);
        EXPECT_EQ(object.ssParam.smax, 4);
        EXPECT_FLOAT_EQ(object.ssParam.sigma0, 1.6f);
    }
}

TEST(CreateObject, RefusesImagesItCannotRead) {
    const std::vector<unsigned char> pixels(30 * 3 * 10, 7);
    // A row of 30 pixels needs 90 bytes, so 89 is one too few, while 20 pixels leave 30 bytes of
    // padding. Doubling 0x40000000 gives 2^31, one more than int32_t can hold. An empty image may
    // have a null pixel pointer.
    struct Case {
        const char* what;
        _tagPixelArray array;
        bool valid;
    } cases[] = {
        {"valid", {0, 30, 10, 90, pixels.data()}, true},
        {"padded rows", {0, 20, 10, 90, pixels.data()}, true},
        {"empty image", {0, 0, 0, 0, nullptr}, true},
        {"format 1", {1, 30, 10, 90, pixels.data()}, false},
        {"negative width", {0, -30, 10, 90, pixels.data()}, false},
        {"width that cannot be doubled", {0, 0x40000000, 0, 0, pixels.data()}, false},
        {"rows too short", {0, 30, 10, 89, pixels.data()}, false},
        {"no pixels", {0, 30, 10, 90, nullptr}, false},
    };
    for (const Case& c : cases) {
        ObjectPtr object(ZQUV_CreateObject(&c.array));
        EXPECT_EQ(object != nullptr, c.valid) << c.what;
    }
    EXPECT_EQ(ZQUV_CreateObject(nullptr), nullptr);
}

TEST(CreateObject, WeighsBlueGreenRed) {
    // Four pixels in B,G,R order: blue, green, red and white. The first three reveal one weight
    // each, and white shows that the weights add up to 1 and that grey is scaled to 0..1.
    const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const _tagPixelArray array{0, 4, 1, 12, pixels};
    ObjectPtr object(ZQUV_CreateObject(&array));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->grayImage.size(), 4u);
    EXPECT_NEAR(object->grayImage[0], 0.11f, 1e-6f);
    EXPECT_NEAR(object->grayImage[1], 0.59f, 1e-6f);
    EXPECT_NEAR(object->grayImage[2], 0.3f, 1e-6f);
    EXPECT_NEAR(object->grayImage[3], 1.0f, 1e-6f);
}

// The smoothing as first defined: each row convolved with clamped ends and
// written transposed, twice.
void ReferenceSmooth(std::vector<float>& out, const std::vector<float>& in, int w, int h,
                     float sigma) {
    float f[11], sum = 0;
    // The filter has 11 taps whatever the sigma. Dividing by their sum keeps a flat image at its
    // value.
    for (int i = -5; i <= 5; ++i) sum += f[i + 5] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& v : f) v /= sum;
    // Here m is the row length and n the number of rows, and the result has rows of length n. The
    // second call therefore swaps w and h: it filters the former columns and turns the image back
    // to its first layout.
    auto convolveTransposed = [&](std::vector<float>& dst, const std::vector<float>& src, int m,
                                  int n) {
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < m; ++i) {
                float acc = 0;
                // Clamping repeats the end pixels. In a row of 3, the first output takes pixel 0
                // for taps -5 to 0, pixel 1 for tap 1 and pixel 2 for the rest.
                for (int k = -5; k <= 5; ++k)
                    acc += f[k + 5] * src[r * m + std::clamp(i + k, 0, m - 1)];
                dst[i * n + r] = acc;
            }
    };
    std::vector<float> scratch(in.size());
    out.resize(in.size());
    convolveTransposed(scratch, in, w, h);
    convolveTransposed(out, scratch, h, w);
}

TEST(GaussianSmooth, EqualsTheTransposedRowConvolution) {
    // The last two sizes are smaller than the filter's reach of 5, so clamping happens at both
    // ends of the same row or column.
    struct Case {
        int w, h;
        float sigma;
    } cases[] = {{37, 23, 1.27f}, {8, 40, 2.5f}, {3, 1, 1.6f}, {1, 5, 4.0f}};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (const Case& c : cases) {
        std::vector<float> image(static_cast<size_t>(c.w) * c.h);
        for (float& v : image) v = value(random);
        std::vector<float> expected;
        ReferenceSmooth(expected, image, c.w, c.h, c.sigma);
        std::vector<float> scratch(image.size());
        std::vector<float> inPlace = image;
        // Source and destination are the same buffer, which the function must support. The scratch
        // buffer holds one value per pixel.
        GaussianSmooth(inPlace.data(), scratch.data(), inPlace.data(), c.w, c.h, c.sigma);
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_NEAR(inPlace[i], expected[i], 1e-6f) << c.w << "x" << c.h << " at " << i;
    }
}

TEST(GradientAngle, AgreesWithAtan2InEveryQuadrant) {
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    float worst = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float a = twoPi * static_cast<float>(i) / 20000.0f;
        // The length of the vector must not affect the angle, so short and long gradients are both
        // tried.
        for (float r : {1e-4f, 0.37f, 5.0f}) {
            const float x = r * std::cos(a), y = r * std::sin(a);
            // atan2 returns -pi to pi; adding a turn and reducing maps that to the 0 to 2pi range
            // used here.
            const float expected = std::fmod(std::atan2(y, x) + twoPi, twoPi);
            const float angle = GradientAngle(y, x);
            ASSERT_GE(angle, 0.0f);
            ASSERT_LT(angle, twoPi);
            float diff = std::fabs(angle - expected);
            diff = std::min(diff, twoPi - diff);  // 0 and 2pi are one direction
            worst = std::max(worst, diff);
        }
    }
    EXPECT_LT(worst, 1e-6f);
    // The zero vector is defined as angle 0. For y = -1e-30, adding a turn to the tiny negative
    // angle would round to 2pi itself, outside the half-open range, so the result has to come back
    // as 0.
    struct Case {
        float y, x, expected;
    } cases[] = {{0, 0, 0},
                 {0, 1, 0},
                 {1, 0, std::numbers::pi_v<float> / 2},
                 {0, -1, std::numbers::pi_v<float>},
                 {-1, 0, 1.5f * std::numbers::pi_v<float>},
                 {-0.0f, 1, 0},
                 {-1e-30f, 1, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(GradientAngle(c.y, c.x), c.expected, 1e-6f) << c.y << "," << c.x;
}

TEST(UpsampleTwice, InterpolatesBetweenAndRepeatsTheLastValue) {
    const std::vector<float> src = {0, 2, 4, 8, 10, 12};  // 3 x 2
    // The 6 x 4 output starts at -1, a value the interpolation cannot produce here, so a cell left
    // unwritten is noticed. The expected values are exact in float, which allows comparison
    // without a tolerance.
    std::vector<float> dst(24, -1);
    UpsampleTwice(dst.data(), src.data(), 3, 2);
    const std::vector<float> expected = {
        0, 1, 2,  3,  4,  4,   //
        4, 5, 6,  7,  8,  8,   // mean of the rows around it
        8, 9, 10, 11, 12, 12,  //
        8, 9, 10, 11, 12, 12,  // the last row twice
    };
    EXPECT_EQ(dst, expected);
}

TEST(SIFTDetecting, FindsBlobsWhereTheyAre) {
    const std::vector<Blob> blobs = {{40, 40, 4}, {100, 45, 6}, {60, 100, 3}, {110, 110, 5}};
    const GreyPicture picture = BlobPicture(150, 150, blobs);
    long result = 0;
    ObjectPtr object = Detect(picture, &result);
    ASSERT_EQ(result, 0);
    ASSERT_FALSE(object->keypoints.empty());
    // Checked both ways: each keypoint must lie within 3 pixels of some blob, and each blob needs
    // a keypoint within 2. Positions are compared in input pixels, whichever octave a keypoint
    // came from.
    std::vector<bool> found(blobs.size(), false);
    for (const auto& key : object->keypoints) {
        EXPECT_EQ(key->itsOriFV.size(), 128u);
        float nearest = 1e9f;
        for (size_t b = 0; b < blobs.size(); ++b) {
            const float d = std::hypot(key->itsX - blobs[b].x, key->itsY - blobs[b].y);
            nearest = std::min(nearest, d);
            if (d < 2.0f) found[b] = true;
        }
        EXPECT_LT(nearest, 3.0f) << "keypoint at " << key->itsX << "," << key->itsY;
    }
    for (size_t b = 0; b < blobs.size(); ++b) EXPECT_TRUE(found[b]) << "blob " << b;
    // Everything but the keypoints is freed after the run.
    EXPECT_TRUE(object->octaveLevels.empty());
    EXPECT_TRUE(object->gradBuffer.empty());
    EXPECT_TRUE(object->grayImage.empty());
    EXPECT_TRUE(object->rawKeypoints.empty());
}

TEST(SIFTDetecting, ImagesBelow64PixelsUseOnlyTheEnlargedOctave) {
    long result = -99;
    ObjectPtr object = Detect(BlobPicture(48, 48, {{20, 20, 3}, {32, 30, 2}}), &result);
    ASSERT_EQ(result, 0);
    ASSERT_FALSE(object->keypoints.empty());
    // A 48-pixel side falls in the 32 to 63 range of the parameter test, where omax is 0; still,
    // keypoints are expected in octave -1 alone.
    for (const auto& key : object->keypoints) EXPECT_EQ(key->itsOctave, -1);
}

TEST(SIFTDetecting, NothingInFlatSmallOrEmptyImages) {
    // Finding nothing counts as success: the result must be 0 and the object must exist. Starting
    // from -99 shows that the result was really written.
    struct Case {
        const char* what;
        GreyPicture picture;
    } cases[] = {
        {"flat", GreyPicture(120, 90, 128)},
        {"below 32 pixels", BlobPicture(31, 60, {{15, 30, 3}})},
        {"empty", GreyPicture(0, 0)},
    };
    for (const Case& c : cases) {
        long result = -99;
        ObjectPtr object = Detect(c.picture, &result);
        ASSERT_TRUE(object) << c.what;
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_TRUE(object->keypoints.empty()) << c.what;
    }
}

TEST(SIFTDetecting, RepeatsExactlyWhateverRanBefore) {
    const GreyPicture picture = BlobPicture(96, 80, {{30, 30, 4}, {70, 50, 5}, {40, 60, 2.5f}});
    ObjectPtr a = Detect(picture);
    // Another image with keypoints in the same octaves runs in between.
    ObjectPtr other = Detect(BlobPicture(96, 80, {{50, 40, 4}, {20, 20, 3}}));
    ASSERT_FALSE(other->keypoints.empty());
    ObjectPtr b = Detect(picture);
    ASSERT_EQ(a->keypoints.size(), b->keypoints.size());
    ASSERT_FALSE(a->keypoints.empty());
    // Floats are compared exactly and by index, so order, position, orientation and descriptor
    // must all repeat. Any state left over from the run in between would break this.
    for (size_t i = 0; i < a->keypoints.size(); ++i) {
        EXPECT_EQ(a->keypoints[i]->itsX, b->keypoints[i]->itsX);
        EXPECT_EQ(a->keypoints[i]->itsOri, b->keypoints[i]->itsOri);
        EXPECT_EQ(a->keypoints[i]->itsOriFV, b->keypoints[i]->itsOriFV);
    }
}

struct ProgressLog {
    std::vector<long> percents;
    // With this default the call count does not reach the limit, so the log only records.
    size_t cancelAtCall = SIZE_MAX;

    static void Callback(long percent, int* cancel, void* user) {
        auto* log = static_cast<ProgressLog*>(user);
        log->percents.push_back(percent);
        // The percentage is stored before the comparison, so calls count from 1, and a value of 1
        // cancels at the first report.
        if (log->percents.size() == log->cancelAtCall) *cancel = 1;
    }
};

TEST(SIFTDetecting, ReportsRisingProgressInsideItsRange) {
    const GreyPicture picture = BlobPicture(80, 80, {{30, 30, 4}, {55, 50, 3}});
    const _tagPixelArray array = picture.Array();
    ObjectPtr object(ZQUV_CreateObject(&array));
    ProgressLog log;
    // Progress is to be mapped into 10 to 60, so that a caller can give detection a part of a
    // longer job.
    ASSERT_EQ(ZQUV_SIFTDetecting(object.get(), 10, 60, &log, &ProgressLog::Callback), 0);
    ASSERT_GT(log.percents.size(), 5u);
    EXPECT_EQ(log.percents.front(), 10);
    // Repeated percentages pass, falling ones do not.
    EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
    EXPECT_LE(log.percents.back(), 60);
}

TEST(SIFTDetecting, CancellingStopsAndFreesTheBuffers) {
    const GreyPicture picture = BlobPicture(80, 80, {{30, 30, 4}, {55, 50, 3}});
    const _tagPixelArray array = picture.Array();
    // The three values stop the run at its first report and at two later points. The run must
    // report at least 20 times for the last one to take effect.
    for (size_t cancelAt : {1u, 4u, 20u}) {
        ObjectPtr object(ZQUV_CreateObject(&array));
        ProgressLog log;
        log.cancelAtCall = cancelAt;
        EXPECT_EQ(ZQUV_SIFTDetecting(object.get(), 0, 100, &log, &ProgressLog::Callback), -1)
            << cancelAt;
        // An equal count shows that no report followed the cancelled one.
        EXPECT_EQ(log.percents.size(), cancelAt);
        EXPECT_TRUE(object->octaveLevels.empty());
        EXPECT_TRUE(object->gradBuffer.empty());
    }
}

TEST(SIFTDetecting, RefusesNullAndSecondRuns) {
    EXPECT_EQ(ZQUV_SIFTDetecting(nullptr, 0, 0, nullptr, nullptr), -2);
    const GreyPicture picture = BlobPicture(64, 64, {{30, 30, 4}});
    long result = 0;
    ObjectPtr object = Detect(picture, &result);
    ASSERT_EQ(result, 0);
    const size_t count = object->keypoints.size();
    // The first run freed the grey image, so a second has nothing to work on. It must be refused
    // without touching the keypoints already found.
    EXPECT_EQ(ZQUV_SIFTDetecting(object.get(), 0, 0, nullptr, nullptr), -3);
    EXPECT_EQ(object->keypoints.size(), count);

    // Taking the pointer out of the unique_ptr first prevents a second release when the test ends.
    SIFTObject* released = object.release();
    ZQUV_ReleaseObject(&released);
    EXPECT_EQ(released, nullptr);
    ZQUV_ReleaseObject(&released);  // a null object is fine
}

}  // namespace
}  // namespace tessaro
