// Aligned memory, matrix and image headers, and the threshold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/cm_headers.h"
#include "kernel/cm_memory.h"
#include "kernel/cm_threshold.h"
#include "test_images.h"

namespace murella {
namespace {

using testing::Mat;

TEST(KernelMemory, AllocationSizes) {
    struct Case {
        uint64_t size;
        bool granted;
    };
    // The limit is 2^30 bytes inclusive, and one byte more is refused. A request for 0 bytes still
    // yields a real, aligned block that has to be freed.
    const Case cases[] = {
        {0, true},
        {1, true},
        {4095, true},
        {4096, true},
        {uint64_t{1} << 30, true},
        {(uint64_t{1} << 30) + 1, false},
        {~uint64_t{0}, false},  // wraps to a small block if the reserve were added first
    };
    for (const Case& c : cases) {
        void* block = cmAlloc(c.size);
        EXPECT_EQ(block != nullptr, c.granted) << c.size;
        if (!block) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << c.size;
        // Only blocks below 1 MiB are filled, so the 2^30-byte case does not have to touch a
        // gigabyte of memory.
        if (c.size > 0 && c.size < (uint64_t{1} << 20))
            std::memset(block, 0xA5, c.size);  // all of it is ours
        cmFree(&block);
        // cmFree takes the address of the pointer and clears it, so a second free through the same
        // variable meets the ignored null case below.
        EXPECT_EQ(block, nullptr);
    }
    void* none = nullptr;
    cmFree(&none);  // ignored
}

TEST(KernelHeaders, ImageSteps) {
    struct Case {
        CmSize size;
        uint32_t depth;
        int channels;
        int align;
        int32_t step;  // 0: refused
    };
    // The step is the row's bytes rounded up to the alignment: 5 pixels of 3 bytes are 15, stepped
    // to 16, and 17 one-bit pixels take 3 bytes, stepped to 4. Refused are an empty width, channel
    // counts 0 and 5, an unknown depth and an alignment of 2. The last rows check that sizes are
    // computed in more than 32 bits: 65536 x 65536 alone is 2^32, which would wrap to zero.
    const Case cases[] = {
        {{5, 3}, kCmDepth8U, 1, 4, 8},
        {{8, 3}, kCmDepth8U, 1, 4, 8},
        {{5, 3}, kCmDepth8U, 3, 4, 16},
        {{5, 3}, kCmDepth8U, 1, 8, 8},
        {{9, 3}, kCmDepth8U, 1, 8, 16},
        {{3, 2}, kCmDepth16S, 1, 4, 8},
        {{3, 2}, kCmDepth32S, 3, 4, 36},
        {{3, 2}, kCmDepth64F, 1, 4, 24},
        {{17, 2}, kCmDepth1U, 1, 4, 4},
        {{0, 3}, kCmDepth8U, 1, 4, 0},
        {{3, 3}, kCmDepth8U, 0, 4, 0},
        {{3, 3}, kCmDepth8U, 5, 4, 0},
        {{3, 3}, 12, 1, 4, 0},
        {{3, 3}, kCmDepth8U, 1, 2, 0},
        // 2^30 bytes is the largest image; the product of width and height passes 32 bits.
        {{32768, 32768}, kCmDepth8U, 1, 4, 32768},
        {{32768, 32769}, kCmDepth8U, 1, 4, 0},
        {{65536, 65536}, kCmDepth8U, 4, 4, 0},
        {{0x7FFFFFFF, 1}, kCmDepth64F, 4, 4, 0},
    };
    for (const Case& c : cases) {
        _tagIPLIMAGE header;
        const _tagIPLIMAGE* made = cmInitImageHeader(&header, c.size, c.depth, c.channels, c.align);
        SCOPED_TRACE(::testing::Message()
                     << c.size.width << "x" << c.size.height << " depth " << c.depth << " channels "
                     << c.channels << " align " << c.align);
        if (c.step == 0) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_EQ(made, &header);
        EXPECT_EQ(header.headerSize, 40);
        EXPECT_EQ(header.widthStep, c.step);
        EXPECT_EQ(int64_t{header.imageSize}, int64_t{c.step} * c.size.height);
        // Initialising a header only describes the image; no pixels are allocated, so the data
        // pointer stays null.
        EXPECT_EQ(header.imageData, nullptr);
    }
}

TEST(KernelHeaders, ImageAndMatrixViews) {
    testing::Image image(cmCreateImage({6, 4}, kCmDepth16S, 2));
    ASSERT_TRUE(image);
    // 6 pixels x 2 channels x 2 bytes = 24, already a multiple of 4. The rows therefore have no
    // padding and the matrix view below carries the continuous flag.
    EXPECT_EQ(image->widthStep, 24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image->imageData) % 32, 0u);
    CmMat view;
    const CmMat* m = cmGetMat(image.get(), &view);
    ASSERT_EQ(m, &view);
    EXPECT_EQ(m->type, kCmMatMagic | kCmMatContinuous | CmMakeType(kCm16S, 2));
    EXPECT_EQ(m->step, 24);
    // The view borrows the image's pixels without copying, so it must not be used after the image
    // is released.
    EXPECT_EQ(m->data, image->imageData);
    EXPECT_EQ(m->rows, 4);
    EXPECT_EQ(m->cols, 6);
    EXPECT_EQ(cmGetSize(image.get()).width, 6);
    EXPECT_EQ(cmGetSize(image.get()).height, 4);

    // A padded row step is not continuous.
    testing::Image padded(cmCreateImage({5, 2}, kCmDepth8U, 1));
    ASSERT_TRUE(padded);
    EXPECT_EQ(cmGetMat(padded.get(), &view)->type & kCmMatContinuous, 0);

    Mat matrix(cmCreateMat(3, 7, CmMakeType(kCm32F, 1)));
    ASSERT_TRUE(matrix);
    // A matrix is returned as itself and the view is not used, so callers must go on with the
    // returned pointer rather than with their local header.
    EXPECT_EQ(cmGetMat(matrix.get(), &view), matrix.get());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(matrix->data) % 32, 0u);
    EXPECT_EQ(*matrix->refcount, 1);
    EXPECT_EQ(cmGetSize(matrix.get()).width, 7);
    EXPECT_EQ(cmGetSize(matrix.get()).height, 3);

    // Something that is neither an image nor a matrix header gives a null matrix and a zero width
    // instead of a guess.
    int notAnArray[4] = {7, 0, 0, 0};
    EXPECT_EQ(cmGetMat(notAnArray, &view), nullptr);
    EXPECT_EQ(cmGetSize(notAnArray).width, 0);
}

TEST(KernelHeaders, MatrixSteps) {
    struct Case {
        int rows, cols, type, step;
        int32_t expectedStep;  // -1: refused
        bool continuous;
    };
    // The automatic step is columns x element size, so 5 pixels of 3 bytes give 15. A wider step
    // such as 8 for 5 bytes is accepted but clears the continuous flag, and a step below the
    // natural one is refused. A single row gets step 0 and counts as continuous, so code that
    // walks rows cannot take a zero step for an error.
    const Case cases[] = {
        {2, 5, CmMakeType(kCm8U, 1), kCmAutoStep, 5, true},
        {2, 5, CmMakeType(kCm8U, 3), kCmAutoStep, 15, true},
        {2, 5, CmMakeType(kCm8U, 1), 8, 8, false},
        {2, 5, CmMakeType(kCm16S, 1), 9, -1, false},  // below the natural 10
        {1, 5, CmMakeType(kCm32S, 1), kCmAutoStep, 0, true},
        {0, 5, CmMakeType(kCm8U, 1), kCmAutoStep, -1, false},
        {2, 5, 7, kCmAutoStep, -1, false},  // depth code 7 does not exist
    };
    uint8_t data[64];
    for (const Case& c : cases) {
        CmMat header;
        const CmMat* m = cmInitMatHeader(&header, c.rows, c.cols, c.type, data, c.step);
        SCOPED_TRACE(::testing::Message()
                     << c.rows << "x" << c.cols << " type " << c.type << " step " << c.step);
        if (c.expectedStep < 0) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_EQ(m, &header);
        EXPECT_EQ(header.step, c.expectedStep);
        EXPECT_EQ((header.type & kCmMatContinuous) != 0, c.continuous);
        EXPECT_EQ(header.type & kCmMatTypeMask, c.type);
    }
    // Matrix data above 2^30 bytes are refused, not wrapped to a small block.
    EXPECT_EQ(cmCreateMat(65536, 65536, CmMakeType(kCm32S, 1)), nullptr);
}

TEST(KernelHeaders, SharedMatrixDataLivesUntilTheLastReference) {
    CmMat* owner = cmCreateMat(2, 2, CmMakeType(kCm32S, 1));
    ASSERT_NE(owner, nullptr);
    CmMat* sharer = cmCreateMatHeader(2, 2, CmMakeType(kCm32S, 1));
    ASSERT_NE(sharer, nullptr);
    sharer->data = owner->data;
    sharer->refcount = owner->refcount;
    // Sharing by hand means copying both the data and the counter pointer and then raising the
    // count, here from 1 to 2. Without the increment the owner's release would free the data while
    // the sharer still points at it.
    ++*owner->refcount;
    reinterpret_cast<int32_t*>(owner->data)[3] = 42;
    cmReleaseMat(&owner);
    // Releasing the owner clears its pointer and lowers the count to 1; the data goes only with
    // the sharer's release, so the value 42 can still be read in between.
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(*sharer->refcount, 1);
    EXPECT_EQ(reinterpret_cast<int32_t*>(sharer->data)[3], 42);
    cmReleaseMat(&sharer);
    cmReleaseMat(&sharer);  // null is ignored
}

TEST(KernelThreshold, KeepsOnlyValuesAboveTheThreshold) {
    Mat values(cmCreateMat(1, 3, CmMakeType(kCm32S, 1)));
    ASSERT_TRUE(values);
    auto* v = reinterpret_cast<int32_t*>(values->data);
    v[0] = 5, v[1] = 6, v[2] = -3;
    // Source and destination are the same matrix, so this also covers working in place. The
    // comparison is strict: 5 equals the threshold and becomes 0, while 6 is kept unchanged.
    ASSERT_EQ(cmThreshold(values.get(), values.get(), 5), 0);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 6);
    EXPECT_EQ(v[2], 0);

    // Images with padded rows: the padding is left alone.
    testing::Image src(cmCreateImage({3, 2}, kCmDepth32S, 1));
    testing::Image dst(cmCreateImage({3, 2}, kCmDepth32S, 1));
    ASSERT_TRUE(src && dst);
    // The values are -20, -10, 0, 10, 20 and 30, so the third one equals the threshold of 0.
    for (int i = 0; i < 6; ++i) reinterpret_cast<int32_t*>(src->imageData)[i] = i * 10 - 20;
    ASSERT_EQ(cmThreshold(src.get(), dst.get(), 0), 0);
    const std::vector<int32_t> expected = {0, 0, 0, 10, 20, 30};
    EXPECT_EQ(std::vector<int32_t>(reinterpret_cast<int32_t*>(dst->imageData),
                                   reinterpret_cast<int32_t*>(dst->imageData) + 6),
              expected);
}

TEST(KernelThreshold, RefusesMismatches) {
    Mat int1(cmCreateMat(2, 3, CmMakeType(kCm32S, 1)));
    Mat float1(cmCreateMat(2, 3, CmMakeType(kCm32F, 1)));
    Mat int3(cmCreateMat(2, 3, CmMakeType(kCm32S, 3)));
    Mat int1Wide(cmCreateMat(2, 4, CmMakeType(kCm32S, 1)));
    Mat byte1(cmCreateMat(2, 3, CmMakeType(kCm8U, 1)));
    struct Case {
        const char* what;
        CmArr* src;
        CmArr* dst;
        int code;
    };
    int notAnArray[4] = {};
    // The first three cases each differ from int1 in one property only, so each code can have just
    // one cause. The byte matrices match each other and are refused for their depth alone. A null
    // pointer and an array without a valid header share the code -2.
    const Case cases[] = {
        {"depth", int1.get(), float1.get(), -108},  {"channels", int1.get(), int3.get(), -104},
        {"size", int1.get(), int1Wide.get(), -105}, {"not 32-bit", byte1.get(), byte1.get(), -108},
        {"no header", notAnArray, int1.get(), -2},  {"null", nullptr, int1.get(), -2},
    };
    for (const Case& c : cases) EXPECT_EQ(cmThreshold(c.src, c.dst, 5), c.code) << c.what;
}

}  // namespace
}  // namespace murella
