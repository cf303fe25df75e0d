// CCorrelation: scores two high-pass values against each other by table:
// 256 times their normalised product 2ab / (a^2 + b^2), so equal values
// score 256 and opposite values -256.
#pragma once

#include <memory>

class CCorrelation {
public:
    // High-pass values run from -226 to 227; the table covers all of them.
    static constexpr int kLowest = -226;
    static constexpr int kHighest = 227;
    static constexpr int kSide = kHighest - kLowest + 1;

    // Test Ok() afterwards.
    CCorrelation();
    bool Ok() const { return m_ppsTable != nullptr; }
    short Score(int a, int b) const { return m_ppsTable[(a - kLowest) * kSide + (b - kLowest)]; }

    std::unique_ptr<short[]> m_ppsTable;
};
