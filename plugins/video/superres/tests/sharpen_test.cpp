// The five sharpening members on small bands.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zsr_test_support.h"

namespace {

using zsr::test::LumaFixture;

// Runs five sharpening routines through the same set of checks. Members() wraps each routine in a
// common signature and records its plane format and the output limits expected of it. Band()
// builds a fixture with a synthetic work plane; a test runs the member on it and compares the
// output with that plane. A new routine is covered by all the tests once it has an entry in the
// table.
struct Member {
    std::string name;
    std::function<void(const _tag_ZSR_REGION*, float)> run;
    int format;
    bool usesStrength;
    int lower, upper;  // bounds of any output on a step from 50 to 150
    // Members bounded by the samples 2 and 4 away cannot steepen a hard step any further.
    bool stepChanges;
};

std::vector<Member> Members() {
    return {
        {"S6_old", [](auto* r, float s) { zsr::ZSR_VideoSharpenEdge_YUY2_S6_old(r, s); },
         kZsrPacked, true, 40, 180, true},
        {"S4_old", [](auto* r, float s) { zsr::ZSR_VideoSharpenEdge_YUY2_S4_old(r, s); },
         kZsrPacked, true, 50, 150, false},
        {"S4", [](auto* r, float s) { zsr::ZSR_VideoSharpenEdge_S4(r, s, 1); }, kZsrPlanar, true,
         50, 150, false},
        {"S4_Fast", [](auto* r, float) { zsr::ZSR_VideoSharpenEdge_S4_Fast(r, 1); }, kZsrPlanar,
         false, 0, 255, true},
        {"Simple", [](auto* r, float s) { zsr::ZSR_VideoSharpenEdge_Simple(r, s, 1); }, kZsrPlanar,
         true, 0, 255, true},
    };
}

// A whole-frame band whose work plane is filled by value(y, x).
template <typename F>
LumaFixture Band(const Member& m, int outRows, F value) {
    // The fixture doubles both sides: 32 output rows come from 16 source rows, and the 20 source
    // columns become 40 work columns, so the edge of Step falls in the middle.
    LumaFixture f(20, outRows / 2, 2, m.format);
    for (int y = 0; y < f.region.workRows; ++y)
        for (int x = 0; x < f.region.workWidth; ++x)
            f.work[size_t(y) * f.region.workPitch + x] = uint8_t(value(y, x));
    return f;
}

bool CopiedWhole(const LumaFixture& f) {
    for (int y = 0; y < f.region.outRows; ++y)
        for (int x = 0; x < f.region.outWidth; ++x)
            if (f.Out(y, x) != f.Work(y, x)) return false;
    return true;
}

// Column 19 is the last dark one and column 20 the first bright one.
int Step(int, int x) {
    return x < 20 ? 50 : 150;
}

TEST(ZsrSharpen, FlatBandsAreCopied) {
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.name);
        LumaFixture f = Band(m, 32, [](int, int) { return 117; });
        m.run(&f.region, 1.f);
        EXPECT_TRUE(CopiedWhole(f));
    }
}

TEST(ZsrSharpen, AVerticalStepIsSharpenedWithinItsBounds) {
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.name);
        LumaFixture f = Band(m, 32, Step);
        m.run(&f.region, 1.f);
        bool changed = false;
        for (int y = 0; y < f.region.outRows; ++y)
            for (int x = 0; x < f.region.outWidth; ++x) {
                ASSERT_GE(f.Out(y, x), m.lower);
                ASSERT_LE(f.Out(y, x), m.upper);
                changed |= f.Out(y, x) != f.Work(y, x);
            }
        // Works both ways: S4_old and S4 must return the step unaltered, the other three must
        // alter at least one sample.
        EXPECT_EQ(changed, m.stepChanges);
        // Row 16 is the middle of the 32 rows, well clear of the top and bottom borders that are
        // merely copied.
        EXPECT_LE(f.Out(16, 19), 50);  // the dark side of the step does not brighten
        EXPECT_GE(f.Out(16, 20), 150);
        if (m.format == kZsrPacked) {
            // In a packed frame the odd bytes are chroma. The fixture filled them with 0xAB, so
            // any other value means the member wrote there.
            for (size_t i = 1; i < f.out.size(); i += 2)
                ASSERT_EQ(f.out[i], 0xAB);  // chroma bytes untouched
        }
    }
}

TEST(ZsrSharpen, StrengthZeroCopies) {
    for (const Member& m : Members()) {
        // S4_Fast takes no strength, so zero cannot switch it off.
        if (!m.usesStrength) continue;
        SCOPED_TRACE(m.name);
        LumaFixture f = Band(m, 32, Step);
        m.run(&f.region, 0.f);
        EXPECT_TRUE(CopiedWhole(f));
    }
}

TEST(ZsrSharpen, BandsNoTallerThanTwoBordersAreCopiedWhole) {
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.name);
        // Twice the border height: 6 rows above and below for S6_old, 4 for the others, which
        // leaves no row between them to sharpen.
        const int rows = m.name == "S6_old" ? 12 : 8;
        LumaFixture f = Band(m, rows, Step);
        m.run(&f.region, 1.f);
        EXPECT_TRUE(CopiedWhole(f));
    }
}

TEST(ZsrSharpen, MiddleBandsSkipTheirUpperMarginAndStayInsideTheWorkPlane) {
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.name);
        // 16 band rows + 4 margin rows at 2x: 40 work rows, 32 output rows from work row 4.
        LumaFixture f = Band(m, 40, [](int y, int) { return 3 * y; });
        f.region.kind = 4;
        f.region.outRows = 32;
        m.run(&f.region, 1.f);
        for (int y = 0; y < 32; ++y) ASSERT_EQ(f.Out(y, 0), f.Work(y + 4, 0));
        // Row 32 is the first past the band and must keep the fixture's fill value.
        EXPECT_EQ(f.Out(32, 0), 0xAB);
    }
}

}  // namespace
