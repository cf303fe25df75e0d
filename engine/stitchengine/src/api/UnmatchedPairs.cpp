// PSGetUnmatchedPairs: the neighbouring photos a stitch placed side by side because they
// share no verified detail, so a host can tell the user before showing the result.
#include "StitchOptions.h"
#include "Boundary.h"
#include "tessaro/tessaro.h"

extern "C" long PSGetUnmatchedPairs(StitchHandle h, long* pairs, long capacity) {
    if (!h || capacity < 0 || (capacity > 0 && !pairs)) return StitchErrInput;
    return GuardEntryPoint([&] {
        const CStitchMatrix& m = h->m_matrix;
        long found = 0;
        auto visit = [&](long ca, long ra, long cb, long rb, bool right) {
            const CStitchElement* a = m.GetElement(ca, ra);
            const CStitchElement* b = m.GetElement(cb, rb);
            if (!a || !b || !(right ? a->m_bDefaultTwinsRight : a->m_bDefaultTwinsDown)) return;
            if (found < capacity) {
                pairs[2 * found] = static_cast<long>(a - m.m_pElements.get());
                pairs[2 * found + 1] = static_cast<long>(b - m.m_pElements.get());
            }
            ++found;
        };
        // A full circle links its last column back to the first.
        const bool circle = m.m_lStyle == STITCH_360 && m.m_lCols > 1;
        for (long r = 0; r < m.m_lRows; ++r)
            for (long c = 0; c < m.m_lCols; ++c) {
                if (c + 1 < m.m_lCols || circle) visit(c, r, (c + 1) % m.m_lCols, r, true);
                if (r + 1 < m.m_lRows) visit(c, r, c, r + 1, false);
            }
        return found;
    });
}
