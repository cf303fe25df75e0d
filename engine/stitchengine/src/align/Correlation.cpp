/*
 * Fills the score table once, at construction, so that Score is a plain lookup; the pair (0, 0),
 * whose norm is 0, scores 0.
 */
#include "Correlation.h"

#include <new>

CCorrelation::CCorrelation() : m_ppsTable(new (std::nothrow) short[kSide * kSide]) {
    if (!m_ppsTable) return;
    for (int a = kLowest; a <= kHighest; ++a) {
        for (int b = kLowest; b <= kHighest; ++b) {
            const int norm = a * a + b * b;
            m_ppsTable[(a - kLowest) * kSide + (b - kLowest)] =
                static_cast<short>(norm == 0 ? 0 : 512 * a * b / norm);
        }
    }
}
