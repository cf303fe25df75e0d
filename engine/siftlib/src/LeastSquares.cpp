/*
 * Solves small dense linear systems and least-squares problems in double precision. lfit condenses
 * its rows into a square system of normal equations and passes that to solve_EQ, which factors a
 * copy with lu_decompose and then substitutes with lu_solve. The results are written only after
 * the factorisation has succeeded.
 */
#include "LeastSquares.h"

#include <cmath>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace tessaro {

namespace {

// In-place LU of the m x m matrix lu; rows are permuted through order.
bool lu_decompose(std::vector<double>& lu, std::vector<int>& order, int m) {
    std::vector<double> scale(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        double largest = 0.0;
        for (int j = 0; j < m; ++j) largest = std::max(largest, std::fabs(lu[i * m + j]));
        if (largest == 0.0) return false;
        scale[i] = 1.0 / largest;
    }
    // Rows are never moved: position i of the permuted matrix is stored row order[i], and lu_solve
    // must read through the same table.
    std::iota(order.begin(), order.end(), 0);
    for (int k = 0; k < m; ++k) {
        int pivot = k;
        double best = -1.0;
        for (int i = k; i < m; ++i) {
            // Sizes are compared relative to each row's largest entry: for the rows (1, 1000) and
            // (0.5, 0.5) the scaled sizes are 0.001 and 1, so the second becomes the pivot row.
            const double size = std::fabs(lu[order[i] * m + k]) * scale[order[i]];
            if (size > best) {
                best = size;
                pivot = i;
            }
        }
        std::swap(order[k], order[pivot]);
        const double pivotValue = lu[order[k] * m + k];
        if (pivotValue == 0.0) return false;
        for (int i = k + 1; i < m; ++i) {
            double* row = &lu[order[i] * m];
            const double multiplier = row[k] / pivotValue;
            // The eliminated entry's place holds the multiplier, which lu_solve needs for its
            // forward pass.
            row[k] = multiplier;
            if (multiplier == 0.0) continue;
            const double* pivotRow = &lu[order[k] * m];
            for (int j = k + 1; j < m; ++j) row[j] -= multiplier * pivotRow[j];
        }
    }
    return true;
}

void lu_solve(const std::vector<double>& lu, const std::vector<int>& order, double* x,
              const double* r, int m) {
    std::vector<double> y(static_cast<size_t>(m));
    // Forward substitution, where the lower factor has an implied diagonal of 1 and so needs no
    // division; the loop after it works backwards through the upper factor, whose pivots
    // lu_decompose has found non-zero.
    for (int i = 0; i < m; ++i) {
        double v = r[order[i]];
        for (int j = 0; j < i; ++j) v -= lu[order[i] * m + j] * y[j];
        y[i] = v;
    }
    for (int i = m - 1; i >= 0; --i) {
        double v = y[i];
        for (int j = i + 1; j < m; ++j) v -= lu[order[i] * m + j] * x[j];
        x[i] = v / lu[order[i] * m + i];
    }
}

}  // namespace

bool solve_EQ(const double* M, double* x, const double* r, int m) {
    std::vector<double> lu(M, M + static_cast<size_t>(m) * m);
    std::vector<int> order(static_cast<size_t>(m));
    if (!lu_decompose(lu, order, m)) return false;
    std::vector<double> solution(static_cast<size_t>(m));
    lu_solve(lu, order, solution.data(), r, m);
    std::copy(solution.begin(), solution.end(), x);
    return true;
}

bool lfit(double* p, const double* A, const double* b, int n, int m) {
    try {
        std::vector<double> normal(static_cast<size_t>(m) * m, 0.0);
        std::vector<double> rhs(static_cast<size_t>(m), 0.0);
        for (int row = 0; row < n; ++row) {
            const double* a = A + static_cast<size_t>(row) * m;
            for (int i = 0; i < m; ++i) {
                // A zero coefficient adds nothing to its row of the sums. For one unknown with
                // coefficients 1 and 2 and values 3 and 5, the sums are 5 and 13, giving 2.6.
                if (a[i] == 0.0) continue;
                for (int j = 0; j < m; ++j) normal[i * m + j] += a[i] * a[j];
                rhs[i] += a[i] * b[row];
            }
        }
        return solve_EQ(normal.data(), p, rhs.data(), m);
    } catch (const std::bad_alloc&) {
        // Also covers the allocations inside solve_EQ, which itself lets the exception through.
        return false;
    }
}

}  // namespace tessaro
