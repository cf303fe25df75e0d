// Edge sharpening: the interpolated band in the work plane becomes the output luma. Five
// members share one frame (rows and columns near the border are copied) and differ in the
// gate, the kernel, the bounds and how the two axes are combined.
#include <algorithm>
#include <array>
#include <cstring>

#include "zsr_internal.h"

namespace zsr {
namespace {

inline int AbsSharpen(int v) {
    return v < 0 ? -v : v;
}

constexpr int kReach = 6;  // farthest sample any member reads

// Rows -kReach..kReach around a work row; rows outside the work plane read its nearest row,
// so a band's first or last rows never read outside the plane.
struct Window {
    const uint8_t* row[2 * kReach + 1];
    // Rows are clamped when the window is filled, columns are not: x + dx has to stay inside the
    // row, which the border of each member ensures.
    int at(int dy, int dx) const { return row[dy + kReach][dx]; }
};

// The 9-tap axis kernel, weights summing to 0: samples q(-4..4) along one axis.
template <typename Q>
inline int Kernel9(int c, Q q) {
    // The side weights add up to 106, so a flat line gives 0. With c = 110 and all neighbours 100
    // the result is 1060, which a gain of 1/106 turns into +10.
    return 106 * c - 26 * (q(-1) + q(1)) - 18 * (q(-2) + q(2)) - 8 * (q(-3) + q(3)) -
           (q(-4) + q(4));
}

// Works only where a 3x3 gradient exceeds 64 on either axis. Each axis is sharpened separately and
// limited by the samples up to six away, which is why this member needs the wider border.
struct S6Old {
    static constexpr int kBorder = 6;
    float gain;
    int operator()(const Window& w, int x) const {
        const int c = w.at(0, x);
        const int gx = (w.at(-1, x - 1) - w.at(-1, x + 1)) + 2 * (w.at(0, x - 1) - w.at(0, x + 1)) +
                       (w.at(1, x - 1) - w.at(1, x + 1));
        const int gy = (w.at(-1, x - 1) - w.at(1, x - 1)) + 2 * (w.at(-1, x) - w.at(1, x)) +
                       (w.at(-1, x + 1) - w.at(1, x + 1));
        if (AbsSharpen(gx) <= 64 && AbsSharpen(gy) <= 64) return c;
        auto axis = [&](auto q) {
            int v = int(float(c) + float(Kernel9(c, q)) * gain);
            int lo = 255, hi = 0;
            for (int d = -6; d <= 6; ++d) lo = std::min(lo, q(d)), hi = std::max(hi, q(d));
            // Allows some overshoot: a local maximum of 200 permits 240, while 230 would permit
            // 276 and is held at 255.
            const int upper = std::min(int(float(hi) * 1.2f), 255), lower = int(float(lo) * 0.8f);
            return v > upper ? upper : v < lower ? lower : v;
        };
        const int vert = axis([&](int d) { return w.at(d, x); });
        const int horiz = axis([&](int d) { return w.at(0, x + d); });
        // A strong horizontal gradient means a vertical edge, so the result across it gets most of
        // the weight. The added 1 keeps the weight below 16384: gx = 100 and gy = 0 give 16221.
        const int weight = AbsSharpen(gx) * 16384 / (AbsSharpen(gx) + AbsSharpen(gy) + 1);
        return (weight * horiz + (16384 - weight) * vert) >> 14;
    }
};

// The axis value of the 4-border members: bounded by c and the samples 2 and 4 away.
template <typename Q>
inline int AxisS4(int c, Q q, float gain) {
    const int v = int(float(c) + float(Kernel9(c, q)) * gain);
    // Unlike the limits in S6Old these allow no overshoot. A pixel already above the four compared
    // samples cannot get brighter, so the result also stays within a byte.
    const int lo = std::min({c, q(-4), q(-2), q(2), q(4)}),
              hi = std::max({c, q(-4), q(-2), q(2), q(4)});
    return v > hi ? hi : v < lo ? lo : v;
}

// Same gradients and blending as S6Old, but with a much lower gate and the tighter limits of
// AxisS4.
struct S4Old {
    static constexpr int kBorder = 4;
    float gain;
    int operator()(const Window& w, int x) const {
        const int c = w.at(0, x);
        const int gx = (w.at(-1, x - 1) - w.at(-1, x + 1)) + 2 * (w.at(0, x - 1) - w.at(0, x + 1)) +
                       (w.at(1, x - 1) - w.at(1, x + 1));
        const int gy = (w.at(-1, x - 1) - w.at(1, x - 1)) + 2 * (w.at(-1, x) - w.at(1, x)) +
                       (w.at(-1, x + 1) - w.at(1, x + 1));
        if (AbsSharpen(gx) <= 6 && AbsSharpen(gy) <= 6) return c;
        const int vert = AxisS4(
            c, [&](int d) { return w.at(d, x); }, gain);
        const int horiz = AxisS4(
            c, [&](int d) { return w.at(0, x + d); }, gain);
        const int weight = AbsSharpen(gx) * 16384 / (AbsSharpen(gx) + AbsSharpen(gy) + 1);
        return (weight * horiz + (16384 - weight) * vert) >> 14;
    }
};

// Replaces the 3x3 gradients with plain differences of opposite neighbours, used both for the gate
// and for the weight: dx = 30 and dy = 10 give 11988 of 16384 to the horizontal result.
struct S4 {
    static constexpr int kBorder = 4;
    float gain;
    int operator()(const Window& w, int x) const {
        const int c = w.at(0, x);
        const int dx = AbsSharpen(w.at(0, x - 1) - w.at(0, x + 1)),
                  dy = AbsSharpen(w.at(-1, x) - w.at(1, x));
        if (dx <= 2 && dy <= 2) return c;
        const int vert = AxisS4(
            c, [&](int d) { return w.at(d, x); }, gain);
        const int horiz = AxisS4(
            c, [&](int d) { return w.at(0, x + d); }, gain);
        const int weight = dx * 16384 / (dx + dy + 1);
        return (weight * horiz + (16384 - weight) * vert) >> 14;
    }
};

constexpr std::array<int32_t, 512> MakeInvTable() {
    std::array<int32_t, 512> t{};
    // Entry i is 65536 / (i + 1), rounded, so a sum of 0 is a valid index. The largest sum of two
    // byte differences is 510, inside the 512 entries.
    for (int i = 0; i < 512; ++i) t[size_t(i)] = (65536 + (i + 1) / 2) / (i + 1);
    return t;
}
constexpr std::array<int32_t, 512> kInvTable = MakeInvTable();

struct S4Fast {
    static constexpr int kBorder = 4;
    int operator()(const Window& w, int x) const {
        const int c = w.at(0, x), up = w.at(-1, x), down = w.at(1, x), left = w.at(0, x - 1),
                  right = w.at(0, x + 1);
        const int dx = AbsSharpen(left - right), dy = AbsSharpen(up - down);
        // For a power of two the OR is below 16 exactly when both differences are.
        if ((dx | dy) < 16) return c;
        // In 16.16 fixed point this adds to c a sixteenth of its second difference, moving from
        // the vertical towards the horizontal one as dx dominates. With c, up, down and right at
        // 100 and left at 60, the result is 101.
        const int64_t sum =
            int64_t(dx) * kInvTable[size_t(dx + dy)] * ((up + down - left - right) >> 4) +
            (int64_t(2 * c - up - down) << 12) + (int64_t(c) << 16);
        return Clamp255(int(sum >> 16));
    }
};

struct Simple {
    static constexpr int kBorder = 4;
    float gain;
    int operator()(const Window& w, int x) const {
        const int c = w.at(0, x);
        const int dx = AbsSharpen(w.at(0, x - 1) - w.at(0, x + 1)),
                  dy = AbsSharpen(w.at(-1, x) - w.at(1, x));
        // The OR also passes pairs whose bits combine to 6 or more, such as 2 and 4, so it is not
        // the same as testing the larger difference.
        if ((dx | dy) < 6) return c;
        auto ring = [&](int d) {
            return w.at(-d, x) + w.at(d, x) + w.at(0, x - d) + w.at(0, x + d);
        };
        // These are half the Kernel9 weights, because a ring adds four samples instead of two, and
        // they again balance 106. Both axes count equally, and the result is limited only to a
        // byte.
        const int h = 106 * c - 13 * ring(1) - 9 * ring(2) - 4 * ring(3) - (ring(4) >> 1);
        return Clamp255(int(float(c) + float(h) * gain));
    }
};

// Lets SharpenBand produce a plain copy with the same row handling as the member whose border it
// takes.
template <int Border>
struct Unchanged {
    static constexpr int kBorder = Border;
    int operator()(const Window& w, int x) const { return w.at(0, x); }
};

// The kind decides where the work plane has surplus rows and which ends are copied. Kind 1 copies
// B rows at both ends, kind 2 only at the top, kind 8 only at the bottom, and other kinds copy
// none. The step t leaves the bytes between luma samples untouched.
template <typename Member>
void SharpenBand(const _tag_ZSR_REGION* r, const Member& member, int t) {
    constexpr int B = Member::kBorder;
    const int width = r->outWidth, workRows = r->workRows;
    if (width <= 0 || workRows <= 0) return;
    auto workRow = [&](int y) {
        return r->work + ptrdiff_t(std::clamp(y, 0, workRows - 1)) * r->workPitch;
    };
    auto copyRow = [&](int outRow, int work) {
        const uint8_t* s = workRow(work);
        uint8_t* d = r->out + ptrdiff_t(outRow) * r->outPitch;
        for (int x = 0; x < width; ++x) d[ptrdiff_t(x) * t] = s[x];
    };
    int outRow = 0, work = 0, processed;
    if (r->kind == 1 || r->kind == 2) {
        for (; outRow < B && outRow < r->outRows; ++outRow, ++work) copyRow(outRow, work);
        // May become negative for a short band; the loop below then does nothing. With 6 output
        // rows and B = 4, kind 1 copies 4 rows here and the remaining 2 at the end.
        processed = r->outRows - (r->kind == 1 ? 2 * B : B);
    } else {
        // Skip the upper margin: two input rows, 4 work rows at 2x (8 at 4x).
        work = r->kind == 8 ? r->workRows - r->outRows : (r->workRows - r->outRows) / 2;
        processed = r->outRows - (r->kind == 8 ? B : 0);
    }
    for (int i = 0; i < processed; ++i, ++outRow, ++work) {
        Window w;
        for (int d = -kReach; d <= kReach; ++d) w.row[d + kReach] = workRow(work + d);
        const uint8_t* s = w.row[kReach];
        uint8_t* d = r->out + ptrdiff_t(outRow) * r->outPitch;
        for (int x = 0; x < width; ++x) {
            // A width of 2 * B or less has no inner pixels, and the row is copied.
            const bool inner = x >= B && x < width - B;
            d[ptrdiff_t(x) * t] = uint8_t(inner ? member(w, x) : s[x]);
        }
    }
    if (r->kind == 1 || r->kind == 8) {
        for (int i = 0; i < B && outRow < r->outRows; ++i, ++outRow, ++work) copyRow(outRow, work);
    }
}

}  // namespace

void ZSR_VideoSharpenEdge_YUY2_S6_old(const _tag_ZSR_REGION* r, float s) {
    // Strength 0 gives every pixel its own value: copy without the per-pixel work.
    if (s == 0.f)
        SharpenBand(r, Unchanged<S6Old::kBorder>{}, 2);
    else
        SharpenBand(r, S6Old{s * 0.009433962f}, 2);
}
void ZSR_VideoSharpenEdge_YUY2_S4_old(const _tag_ZSR_REGION* r, float s) {
    // The factor is 1/53, twice that of the S6 and simple variants, so strength 0.5 here matches
    // their gain at strength 1.
    SharpenBand(r, S4Old{s * float(0.018867924528301886)}, 2);
}
void ZSR_VideoSharpenEdge_Simple(const _tag_ZSR_REGION* r, float s, int t) {
    // The factor is 1/106, so strength 1 adds the full difference between the pixel and the
    // weighted mean of its neighbours.
    SharpenBand(r, Simple{s * 0.009433962f}, t);
}
void ZSR_VideoSharpenEdge_S4(const _tag_ZSR_REGION* r, float s, int t) {
    SharpenBand(r, S4{s * float(0.018867924528301886)}, t);
}
void ZSR_VideoSharpenEdge_S4_Fast(const _tag_ZSR_REGION* r, int t) {
    SharpenBand(r, S4Fast{}, t);
}

}  // namespace zsr
