/*
 * Thins a list of keypoint matches by letting each one vote for the shift, scale change and
 * rotation between its two keypoints. HoughFilter scales the differences to bin units from 0 to 8,
 * HoughAddValue spreads each vote over a four-dimensional grid with weights from partion, and
 * HoughGetPeak picks the strongest cell. That cell is converted back with the same factors, and
 * matches outside a window around it are dropped in place.
 */
#include "HoughFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaro {

namespace {

constexpr float kPi = 3.14159265359f;
constexpr size_t kMinKept = 41;

struct MatchDifference {
    float dx, dy, ds, dtheta;
};

MatchDifference DifferenceOf(const KeypointMatch& m) {
    MatchDifference d;
    d.dx = m.itsKey2->itsX - m.itsKey1->itsX;
    d.dy = m.itsKey2->itsY - m.itsKey1->itsY;
    d.ds = m.itsKey2->itsSigma - m.itsKey1->itsSigma;
    // Brings the rotation into [-pi, pi], so orientations 0.1 and 6.2 differ by about -0.18 rather
    // than 6.1.
    d.dtheta = m.itsKey2->itsOri - m.itsKey1->itsOri;
    while (d.dtheta < -kPi) d.dtheta += 2.0f * kPi;
    while (d.dtheta > kPi) d.dtheta -= 2.0f * kPi;
    return d;
}

bool Inside(float v, float low, float high) {
    return v >= low && v <= high;
}

}  // namespace

// Bin i has its centre at i + 0.5, and a coordinate is shared linearly between the two nearest
// centres: 3.2 gives bin 2 a weight of 0.3 and bin 3 a weight of 0.7. Past the last centre, a
// circular 7.8 gives 0.7 to bin 7 and 0.3 to bin 0, while a linear one goes wholly to bin 7.
void partion(int& lo, float& wlo, int& hi, float& whi, float v, int bins, bool circular) {
    const float lastCentre = static_cast<float>(bins) - 0.5f;
    if (v <= 0.5f) {
        if (circular) {
            lo = 0;
            wlo = 0.5f + v;
            hi = bins - 1;
            whi = 0.5f - v;
        } else {
            // Both indices stay valid for the caller's loops, and the zero weight keeps the vote
            // from counting twice.
            lo = hi = 0;
            wlo = 1.0f;
            whi = 0.0f;
        }
        return;
    }
    if (v >= lastCentre) {
        if (circular) {
            lo = bins - 1;
            wlo = 1.0f - (v - lastCentre);
            hi = 0;
            whi = v - lastCentre;
        } else {
            lo = hi = bins - 1;
            wlo = 1.0f;
            whi = 0.0f;
        }
        return;
    }
    lo = static_cast<int>(v - 0.5f);
    hi = lo + 1;
    whi = (v - 0.5f) - static_cast<float>(lo);
    wlo = 1.0f - whi;
}

void HoughAddValue(float* accumulator, float vx, float vy, float vo, float vs, float weight) {
    int bx[2], by[2], bo[2], bs[2];
    float wx[2], wy[2], wo[2], ws[2];
    partion(bx[0], wx[0], bx[1], wx[1], vx, kHoughBins, false);
    partion(by[0], wy[0], by[1], wy[1], vy, kHoughBins, false);
    partion(bo[0], wo[0], bo[1], wo[1], vo, kHoughBins, true);
    partion(bs[0], ws[0], bs[1], ws[1], vs, kHoughBins, false);
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy)
            for (int is = 0; is < 2; ++is)
                for (int io = 0; io < 2; ++io)
                    accumulator[bx[ix] * 512 + by[iy] * 64 + bs[is] * 8 + bo[io]] +=
                        weight * wx[ix] * wy[iy] * ws[is] * wo[io];
}

void HoughGetPeak(const float* accumulator, float& px, float& py, float& po, float& ps) {
    int index = 0;
    float largest = -1e-30f;
    for (int i = 0; i < kHoughCells; ++i) {
        if (accumulator[i] > largest) {
            largest = accumulator[i];
            index = i;
        }
    }
    // Undoes the cell index: 1234 is 2 * 512 + 3 * 64 + 2 * 8 + 2, so x is 2, y is 3, scale is 2
    // and orientation is 2.
    px = static_cast<float>(index / 512);
    py = static_cast<float>((index % 512) / 64);
    po = static_cast<float>(index % 8);
    ps = static_cast<float>((index % 64) / 8);
}

void HoughFilter(std::vector<KeypointMatch>& matches) {
    if (matches.size() <= kMinKept) return;
    std::vector<MatchDifference> diffs(matches.size());
    std::transform(matches.begin(), matches.end(), diffs.begin(), DifferenceOf);

    MatchDifference lowest = diffs[0];
    MatchDifference highest = diffs[0];
    for (const MatchDifference& d : diffs) {
        lowest.dx = std::min(lowest.dx, d.dx);
        lowest.dy = std::min(lowest.dy, d.dy);
        lowest.ds = std::min(lowest.ds, d.ds);
        highest.dx = std::max(highest.dx, d.dx);
        highest.dy = std::max(highest.dy, d.dy);
        highest.ds = std::max(highest.ds, d.ds);
    }
    // The lower limits on the ranges prevent a division by zero when all matches share the same
    // difference.
    const float kx = 8.0f / std::max(highest.dx - lowest.dx, 1.0f);
    const float ky = 8.0f / std::max(highest.dy - lowest.dy, 1.0f);
    const float ks = 8.0f / std::max(highest.ds - lowest.ds, 0.001f);

    std::array<float, kHoughCells> accumulator{};
    for (const MatchDifference& d : diffs)
        HoughAddValue(accumulator.data(), (d.dx - lowest.dx) * kx, (d.dy - lowest.dy) * ky,
                      (d.dtheta + kPi) * 4.0f / kPi, (d.ds - lowest.ds) * ks, 1.0f);

    float px, py, po, ps;
    HoughGetPeak(accumulator.data(), px, py, po, ps);
    // A bin number divided by its factor gives the lower edge of the peak bin, not its centre, so
    // the windows below reach from half a bin under that edge to one and a half above it.
    const float x0 = px / kx + lowest.dx;
    const float y0 = py / ky + lowest.dy;
    const float theta0 = po / 1.2732395f - kPi;
    const float s0 = ps / ks + lowest.ds;

    size_t remaining = matches.size();
    size_t write = 0;
    for (size_t read = 0; read < matches.size(); ++read) {
        const MatchDifference& d = diffs[read];
        const bool agrees = Inside(d.dx, x0 - 0.5f / kx, x0 + 1.5f / kx) &&
                            Inside(d.dy, y0 - 0.5f / ky, y0 + 1.5f / ky) &&
                            Inside(d.dtheta, theta0 - 0.3926991f, theta0 + 1.1780972f) &&
                            Inside(d.ds, s0 - 0.5f / ks, s0 + 1.5f / ks);
        // Once 41 remain, later matches are kept whether they agree or not: of 50 matches with 15
        // outside the window, the first 9 of those go and the last 6 stay. write never passes
        // read, so no unread match is overwritten.
        if (agrees || remaining <= kMinKept)
            matches[write++] = matches[read];
        else
            --remaining;
    }
    matches.resize(write);
}

}  // namespace tessaro
