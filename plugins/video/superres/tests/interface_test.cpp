// Handles, bands and runs through the C interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "superres/zsr.h"
#include "zsr_test_support.h"

// A failed allocation must come back as null, under the address sanitizer too.
extern "C" const char* __asan_default_options() {
    // The sanitizer's runtime calls this function by name while it starts. Without the option it
    // would end the process at the 2^60-byte request of the out-of-memory test, and the -201 could
    // not be seen.
    return "allocator_may_return_null=1";
}

namespace {

using zsr::test::BlobOf;
using zsr::test::CentreTables;

// Built on the first call and kept until the program ends, so the data pointers put into init
// records stay valid in every test that uses them.
const std::vector<uint8_t>& Blob() {
    static const std::vector<uint8_t> blob = BlobOf(*CentreTables());
    return blob;
}

// One band and no rectangle list, which stands for a band covering the full frame; the scale is
// the largest step the handle is made for.
_tag_ZSR_INITPARAM WholeFrame(int scale = 2) {
    return {1, scale, nullptr, Blob().data(), Blob().size()};
}

// One row of the init table: the sizes and record to pass, which pointers to replace by null, and
// the return code to expect.
struct InitCase {
    std::string name;
    int mode, inW, inH, outW, outH;
    int bandCount, scale;
    bool nullHandle, nullInit, nullBlob;
    size_t blobSize;
    int expected;
};

// Failing rows depart from a good 64 x 48 call in one respect, so the code points at that respect.
// The odd width row, for example, asks for 126 from 63, an exact doubling, and is refused for the
// oddness and not for the ratio.
TEST(ZsrInit, CodesAndTheHandleLeftAloneOnFailure) {
    const size_t full = kZsrParamBlobSize;
    const InitCase cases[] = {
        {"packed 2x", 1, 64, 48, 128, 96, 1, 2, false, false, false, full, 0},
        {"planar 4x", 2, 32, 32, 128, 128, 0, 4, false, false, false, full, 0},
        {"same size", 1, 32, 32, 32, 32, 1, 1, false, false, false, full, 0},
        {"no handle variable", 1, 64, 48, 128, 96, 1, 2, true, false, false, full, -2},
        {"no init record", 1, 64, 48, 128, 96, 1, 2, false, true, false, full, -2},
        {"mode 0", 0, 64, 48, 128, 96, 1, 2, false, false, false, full, -101},
        {"mode 3", 3, 64, 48, 128, 96, 1, 2, false, false, false, full, -101},
        {"odd width", 1, 63, 48, 126, 96, 1, 2, false, false, false, full, -102},
        {"odd height", 1, 64, 47, 128, 94, 1, 2, false, false, false, full, -102},
        {"negative width", 1, -64, 48, -128, 96, 1, 2, false, false, false, full, -102},
        {"3x output", 1, 64, 48, 192, 144, 1, 2, false, false, false, full, -102},
        {"width and height scaled differently", 1, 64, 48, 128, 192, 1, 2, false, false, false,
         full, -102},
        {"nine bands", 1, 64, 48, 128, 96, 9, 2, false, false, false, full, -2},
        {"init scale 3", 1, 64, 48, 128, 96, 1, 3, false, false, false, full, -102},
        {"no blob", 1, 64, 48, 128, 96, 1, 2, false, false, true, full, -4},
        {"blob one byte short", 1, 64, 48, 128, 96, 1, 2, false, false, false, full - 1, -4},
        {"empty blob", 1, 64, 48, 128, 96, 1, 2, false, false, false, 0, -4},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        _tag_ZSR_INITPARAM init{c.bandCount, c.scale, nullptr, c.nullBlob ? nullptr : Blob().data(),
                                c.blobSize};
        // A made-up address that is compared and never followed. Starting from null would not tell
        // a handle left alone from one that was set to null.
        ZSR_HANDLE sentinel = reinterpret_cast<ZSR_HANDLE>(uintptr_t(0x1234));
        ZSR_HANDLE handle = sentinel;
        const int rc = ZSR_InitSuperResolution(0, c.nullHandle ? nullptr : &handle, c.mode, c.inW,
                                               c.inH, c.outW, c.outH, c.nullInit ? nullptr : &init);
        EXPECT_EQ(rc, c.expected);
        if (rc == 0) {
            EXPECT_NE(handle, sentinel);
            // Release takes the variable's address because it also sets the handle to null, which
            // the next line checks.
            ZSR_UninitSuperResolution(0, &handle);
            EXPECT_EQ(handle, nullptr);
        } else {
            EXPECT_EQ(handle, sentinel);
        }
    }
}

TEST(ZsrInit, PlanesThatCannotBeAllocatedGiveOutOfMemory) {
    // 2^29 x 2^29 in, 2^30 x 2^30 out: the planes need 2^60 bytes.
    const _tag_ZSR_INITPARAM init = WholeFrame();
    // The sizes are even, exactly doubled and still fit an int (2^30 is below 2^31 - 1), so they
    // pass the size checks and the call gets as far as the allocation.
    ZSR_HANDLE handle = nullptr;
    EXPECT_EQ(
        ZSR_InitSuperResolution(0, &handle, kZsrPacked, 1 << 29, 1 << 29, 1 << 30, 1 << 30, &init),
        -201);
    EXPECT_EQ(handle, nullptr);
}

TEST(ZsrInit, ReleaseOfNothingDoesNothing) {
    // Both forms of nothing are covered: no variable at all, and a variable that holds no handle.
    ZSR_UninitSuperResolution(0, nullptr);
    ZSR_HANDLE none = nullptr;
    ZSR_UninitSuperResolution(0, &none);
    EXPECT_EQ(none, nullptr);
}

// A packed frame with a handle and output filled with a marker byte.
struct PackedRun {
    int w, h, factor;
    std::vector<uint8_t> in, out;
    // Both images point into the vectors above, which must therefore keep their size for as long
    // as the object is used.
    _tag_ZSR_IMAGE inImage{}, outImage{};
    ZSR_HANDLE handle = nullptr;

    // Makes the frame, its marked output and a handle in one go. A packed row takes 2 bytes a
    // pixel, so 32 pixels at factor 2 give rows of 64 bytes in and 128 out. A caller's init record
    // replaces the default whole-frame one when bands are wanted.
    PackedRun(int width, int height, int f = 2, const _tag_ZSR_INITPARAM* init = nullptr)
        : w(width),
          h(height),
          factor(f),
          in(size_t(2 * width) * height),
          out(size_t(2 * width * f) * height * f, 0xAB) {
        // A fixed pattern that varies along and down the frame, so two runs of one size get equal
        // input. With width 32, byte 65 lies in row 1 and becomes (65 x 37 + 11) % 251 = 157.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = uint8_t((i * 37 + (i / (2 * width)) * 11) % 251);
        inImage.pitchY = 2 * w, inImage.planeY = in.data();
        outImage.pitchY = 2 * w * f, outImage.planeY = out.data();
        const _tag_ZSR_INITPARAM whole = WholeFrame(f);
        // The record is a local and the handle outlives it, so init has to take what it needs
        // during this call. EXPECT is used because ASSERT returns from the function, which a
        // constructor does not allow.
        EXPECT_EQ(ZSR_InitSuperResolution(0, &handle, kZsrPacked, w, h, w * f, h * f,
                                          init ? init : &whole),
                  0);
    }
    ~PackedRun() { ZSR_UninitSuperResolution(0, &handle); }
    // A null band asks for the whole frame. The last two values of the parameter record are the
    // scale of this run and the deblocking level; it is passed by value, so concurrent calls each
    // have their own copy.
    int Run(const _tag_ZSR_RECT* band, _tag_ZSR_PARAM param = {1.f, 0.5f, 1, 2, 0}) {
        return ZSR_SuperResolution(handle, &inImage, &outImage, band, &param);
    }
    // True while every output byte still holds the marker; tests of refused calls use it to show
    // that the refusal came before the first write.
    bool OutputUntouched() const {
        for (uint8_t b : out)
            if (b != 0xAB) return false;
        return true;
    }
};

// Each call drops one pointer and keeps the rest valid. The null band in all four is no error in
// itself, as it means the whole frame.
TEST(ZsrRun, NullArgumentsAreRefused) {
    PackedRun run(32, 32);
    _tag_ZSR_PARAM param{1.f, 0.5f, 1, 2, 0};
    EXPECT_EQ(ZSR_SuperResolution(nullptr, &run.inImage, &run.outImage, nullptr, &param), -2);
    EXPECT_EQ(ZSR_SuperResolution(run.handle, nullptr, &run.outImage, nullptr, &param), -2);
    EXPECT_EQ(ZSR_SuperResolution(run.handle, &run.inImage, nullptr, nullptr, &param), -2);
    EXPECT_EQ(ZSR_SuperResolution(run.handle, &run.inImage, &run.outImage, nullptr, nullptr), -2);
    EXPECT_TRUE(run.OutputUntouched());
}

TEST(ZsrRun, BandRectanglesOfAWholeFrameHandle) {
    struct Case {
        std::string name;
        // Left, top, right, bottom in input pixels, with right and bottom exclusive: {0, 0, 48,
        // 40} is all of a 48 x 40 frame.
        _tag_ZSR_RECT band;
        int expected;
    };
    const Case cases[] = {
        {"14 rows", {0, 0, 48, 14}, -2},
        {"odd top", {0, 1, 48, 21}, -2},
        {"odd bottom", {0, 0, 48, 17}, -2},
        {"left not 0", {2, 0, 48, 20}, -2},
        {"right short of the width", {0, 0, 46, 20}, -2},
        {"below the frame", {0, 40, 48, 60}, -2},
        {"not configured", {0, 10, 48, 30}, -2},
        // Read as the whole frame from its top row, which would run past the frame's end.
        {"nearly whole, from row 2", {0, 2, 48, 40}, -2},
        {"nearly whole, from row 0", {0, 0, 48, 36}, 0},
        {"the whole frame", {0, 0, 48, 40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame and handle for each case, so the marker check sees the writes of this case
        // and no earlier one.
        PackedRun run(48, 40);
        EXPECT_EQ(run.Run(&c.band), c.expected);
        if (c.expected != 0) {
            EXPECT_TRUE(run.OutputUntouched());
        }
    }
}

TEST(ZsrRun, ABandOfTheWholeFrameGivesTheWholeFrameResult) {
    PackedRun whole(48, 40), banded(48, 40);
    ASSERT_EQ(whole.Run(nullptr), 0);
    const _tag_ZSR_RECT all{0, 0, 48, 40};
    ASSERT_EQ(banded.Run(&all), 0);
    EXPECT_EQ(whole.out, banded.out);
    // Two outputs that were never written would also compare equal, so this makes sure that pixels
    // were produced.
    EXPECT_FALSE(whole.OutputUntouched());
}

TEST(ZsrRun, ScalesThatWriteNothing) {
    struct Case {
        std::string name;
        int factor, runScale, deblock;
    };
    const Case cases[] = {
        {"scale 1", 2, 1, 0},
        {"scale 1 with deblocking", 2, 1, 32},
        {"scale 3", 2, 3, 0},
        {"packed 4x", 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedRun run(32, 32, c.factor);
        // These combinations count as success, so a caller cannot tell from the code 0 that the
        // output was filled.
        EXPECT_EQ(run.Run(nullptr, {1.f, 0.5f, 1, c.runScale, c.deblock}), 0);
        EXPECT_TRUE(run.OutputUntouched());
    }
}

TEST(ZsrRun, EmptyFramesRunWithoutTouchingAnything) {
    struct Case {
        int w, h, mode, expected;
    };
    // A 0 x 0 handle is made for the same size (its factor cannot be told), so 2x is refused.
    for (const Case c : {Case{0, 0, kZsrPacked, -2}, Case{0, 16, kZsrPacked, 0},
                         Case{16, 0, kZsrPacked, 0}, Case{0, 16, kZsrPlanar, 0}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const _tag_ZSR_INITPARAM init = WholeFrame();
        ZSR_HANDLE handle = nullptr;
        ASSERT_EQ(ZSR_InitSuperResolution(0, &handle, c.mode, c.w, c.h, 2 * c.w, 2 * c.h, &init),
                  0);
        // One byte stands in for all planes of both images, with pitch 0. An empty frame must
        // leave it alone even with deblocking asked for.
        uint8_t byte = 0xAB;
        _tag_ZSR_IMAGE image{0, 0, 0, &byte, &byte, &byte};
        const _tag_ZSR_PARAM param{1.f, 0.5f, 1, 2, 32};
        EXPECT_EQ(ZSR_SuperResolution(handle, &image, &image, nullptr, &param), c.expected);
        EXPECT_EQ(byte, 0xAB);
        ZSR_UninitSuperResolution(0, &handle);
    }
}

TEST(ZsrRun, AStepLargerThanTheHandleWasMadeForIsRefused) {
    // The output has room for 32 x 32 pixels, 2048 bytes, while a 2x step would write 8192; the
    // step must be refused before it writes.
    PackedRun run(32, 32, 1);
    EXPECT_EQ(run.Run(nullptr, {1.f, 0.5f, 1, 2, 0}), -2);
    EXPECT_TRUE(run.OutputUntouched());
}

TEST(ZsrRun, ConfiguredBandsRunAndABusySlotIsRefused) {
    const _tag_ZSR_RECT bands[3] = {{0, 0, 64, 20}, {0, 20, 64, 44}, {0, 44, 64, 64}};
    const _tag_ZSR_INITPARAM init{3, 2, bands, Blob().data(), Blob().size()};
    PackedRun run(64, 64, 2, &init);
    for (const _tag_ZSR_RECT& b : bands) EXPECT_EQ(run.Run(&b), 0);
    // Starts where the second band starts but ends at row 40 instead of 44: a band has to match a
    // configured rectangle in full, not just at its top.
    const _tag_ZSR_RECT unknown{0, 20, 64, 40};
    EXPECT_EQ(run.Run(&unknown), -2);

    // Slots follow the order of the band list, so slot 1 serves bands[1]. Setting the flag by hand
    // imitates a run in progress without needing a second thread.
    run.handle->slots[1].busy = true;
    EXPECT_EQ(run.Run(&bands[1]), -2);
    run.handle->slots[1].busy = false;
    // The same band runs once the flag is down, so the refused call did no lasting harm to the
    // slot.
    EXPECT_EQ(run.Run(&bands[1]), 0);
}

TEST(ZsrRun, AWholeFrameRunOnSmallBandSlotsIsRefused) {
    const _tag_ZSR_RECT bands[2] = {{0, 0, 64, 32}, {0, 32, 64, 64}};
    const _tag_ZSR_INITPARAM init{2, 2, bands, Blob().data(), Blob().size()};
    PackedRun run(64, 64, 2, &init);
    // The null band needs room for 64 rows, but the slots were made for bands of 32.
    EXPECT_EQ(run.Run(nullptr), -2);
    EXPECT_TRUE(run.OutputUntouched());
}

TEST(ZsrVersion, NullGivesNullAndARecordIsFilled) {
    EXPECT_EQ(ZSR_GetVersion(nullptr), nullptr);
    _tag_ZSR_VERSION v{};
    // The record passed in is also the return value; it starts zeroed, so the fields checked below
    // were set by the call.
    EXPECT_EQ(ZSR_GetVersion(&v), &v);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.build, 3);
    EXPECT_STREQ(v.version, "1.0.0.3");
    EXPECT_STREQ(v.date, "01/15/2009");
}

}  // namespace

namespace {

// Planar frames: Y at full size, U and V halved both ways.
struct PlanarFrame {
    int w, h;
    // The order matters: members are initialised as declared, and v takes its size from u.
    std::vector<uint8_t> y, u, v;
    _tag_ZSR_IMAGE image{};
    PlanarFrame(int width, int height, uint8_t fill)
        : w(width),
          h(height),
          y(size_t(width) * height, fill),
          u(size_t(width / 2) * (height / 2), fill),
          v(u.size(), fill) {
        // Three pitches, then three plane pointers; the chroma planes are half as wide, so their
        // pitch is w / 2.
        image = {w, w / 2, w / 2, y.data(), u.data(), v.data()};
    }
};

TEST(ZsrRun, PlanarFramesEnlargeTwiceAndFourTimes) {
    struct Case {
        std::string name;
        int factor, deblock;
    };
    for (const Case& c : {Case{"2x", 2, 0}, Case{"4x", 4, 0}, Case{"4x with deblocking", 4, 16}}) {
        SCOPED_TRACE(c.name);
        const int w = 48, h = 40;
        // The output starts at 0 and the field is 90, so a pixel that no stage wrote fails the
        // check below.
        PlanarFrame flat(w, h, 90), out(w * c.factor, h * c.factor, 0);
        const _tag_ZSR_INITPARAM init = WholeFrame(c.factor);
        ZSR_HANDLE handle = nullptr;
        ASSERT_EQ(ZSR_InitSuperResolution(0, &handle, kZsrPlanar, w, h, w * c.factor, h * c.factor,
                                          &init),
                  0);
        const _tag_ZSR_PARAM param{1.f, 0.5f, 1, c.factor, c.deblock};
        EXPECT_EQ(ZSR_SuperResolution(handle, &flat.image, &out.image, nullptr, &param), 0);
        ZSR_UninitSuperResolution(0, &handle);
        // A flat frame stays flat in every plane.
        for (const auto* plane : {&out.y, &out.u, &out.v})
            EXPECT_TRUE(
                std::all_of(plane->begin(), plane->end(), [](uint8_t b) { return b == 90; }));
    }
}

TEST(ZsrRun, PlanarEdgesAreEnlargedInsideTheirLevels) {
    // A bright disc on a dark field: 2x and 4x keep the levels away from the edge and the
    // picture's mean brightness.
    for (int factor : {2, 4}) {
        SCOPED_TRACE(factor);
        const int w = 64, h = 64;
        PlanarFrame in(w, h, 128), out(w * factor, h * factor, 0);
        // The disc's centre is column 32, row 30 and its radius about 14, so it spans columns 18
        // to 46 and the corner read below lies well clear of its edge.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                in.y[size_t(y) * w + x] =
                    (x - 32) * (x - 32) + (y - 30) * (y - 30) < 200 ? 200 : 40;
        const _tag_ZSR_INITPARAM init = WholeFrame(factor);
        ZSR_HANDLE handle = nullptr;
        ASSERT_EQ(
            ZSR_InitSuperResolution(0, &handle, kZsrPlanar, w, h, w * factor, h * factor, &init),
            0);
        const _tag_ZSR_PARAM param{1.f, 0.5f, 1, factor, 0};
        EXPECT_EQ(ZSR_SuperResolution(handle, &in.image, &out.image, nullptr, &param), 0);
        ZSR_UninitSuperResolution(0, &handle);
        auto mean = [](const std::vector<uint8_t>& p) {
            double sum = 0;
            for (uint8_t b : p) sum += b;
            return sum / double(p.size());
        };
        // Sharpening may overshoot on either side of the edge, but the two sides should nearly
        // cancel out over the whole plane.
        EXPECT_NEAR(mean(out.y), mean(in.y), 2.0);
        EXPECT_EQ(out.y[size_t(30 * factor) * w * factor + 32 * factor], 200);  // the disc's centre
        EXPECT_EQ(out.y[0], 40);
    }
}

}  // namespace

namespace {

TEST(ZsrRun, BandsOfOneHandleRunOnSeparateThreadsAsTheyDoInTurn) {
    const _tag_ZSR_RECT bands[3] = {{0, 0, 64, 24}, {0, 24, 64, 48}, {0, 48, 64, 72}};
    const _tag_ZSR_INITPARAM init{3, 2, bands, Blob().data(), Blob().size()};
    PackedRun inTurn(64, 72, 2, &init), together(64, 72, 2, &init);
    // The bands run one after another give the reference that the threaded output is compared
    // with.
    for (const _tag_ZSR_RECT& b : bands) ASSERT_EQ(inTurn.Run(&b), 0);
    std::vector<std::thread> threads;
    // Each thread stores into its own element, so no lock is needed; -1 remains if a call never
    // stored its code.
    int results[3] = {-1, -1, -1};
    // The index is captured by value because the loop changes it while threads run; the rest may
    // go by reference, as it outlives the joins.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { results[i] = together.Run(&bands[i]); });
    // All threads must have ended before results and the output are read.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    // Byte equality shows that no band depends on the order or timing of the others, even next to
    // a shared border.
    EXPECT_EQ(inTurn.out, together.out);
}

TEST(ZsrRun, PlanarBandsFourTimes) {
    const int w = 48, h = 64;
    const _tag_ZSR_RECT bands[3] = {{0, 0, w, 20}, {0, 20, w, 44}, {0, 44, w, 64}};
    const _tag_ZSR_INITPARAM init{3, 4, bands, Blob().data(), Blob().size()};
    PlanarFrame in(w, h, 60), out(4 * w, 4 * h, 0);
    // i % w is the column, so every row steps from 60 to 180 at its middle, column 24.
    for (size_t i = 0; i < in.y.size(); ++i) in.y[i] = uint8_t((i % w) < size_t(w / 2) ? 60 : 180);
    ZSR_HANDLE handle = nullptr;
    ASSERT_EQ(ZSR_InitSuperResolution(0, &handle, kZsrPlanar, w, h, 4 * w, 4 * h, &init), 0);
    const _tag_ZSR_PARAM param{1.f, 0.5f, 1, 4, 0};
    for (const _tag_ZSR_RECT& b : bands)
        EXPECT_EQ(ZSR_SuperResolution(handle, &in.image, &out.image, &b, &param), 0);
    ZSR_UninitSuperResolution(0, &handle);
    // Away from the step every band gives the field's own level.
    for (int y : {0, 100, 255}) {
        EXPECT_EQ(out.y[size_t(y) * 4 * w + 4], 60) << y;
        // Column 187 of 192, as far from the right edge as column 4 is from the left.
        EXPECT_EQ(out.y[size_t(y) * 4 * w + 4 * w - 5], 180) << y;
    }
    EXPECT_TRUE(std::all_of(out.u.begin(), out.u.end(), [](uint8_t b) { return b == 60; }));
}

}  // namespace
