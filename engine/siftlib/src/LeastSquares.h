#pragma once

namespace tessaro {

// Solves the m x m system M.x = r by LU decomposition with scaled partial
// pivoting. False (x untouched) when M is singular. M is left unchanged.
bool solve_EQ(const double* M, double* x, const double* r, int m);

// Least-squares solution p of the n x m system A.p = b (A row by row) through
// its normal equations, accumulated in double. False (p untouched) when they
// are singular or memory runs out.
bool lfit(double* p, const double* A, const double* b, int n, int m);

}  // namespace tessaro
