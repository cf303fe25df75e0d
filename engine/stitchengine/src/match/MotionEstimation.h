// CMotionEstimation: the transform of every linked pair of neighbouring
// images from its point twins: a 3-D camera rotation (normal and wide-angle
// lenses) or a 2-D rigid motion (telephoto), stored in the pair's first image.
#pragma once

#include "PointTwinList.h"
#include "StitchTransform.h"
#include "tessaro/tessaro.h"

struct CStitchOptions;

class CMotionEstimation {
public:
    // Without an instance only the numerical tools may be used.
    explicit CMotionEstimation(CStitchOptions* options = nullptr) : m_pOptions(options) {}

    long Run(long level);
    long MotionEstimation(long level);
    long RigidMotionEstimation(long level);
    long CalcRotation(long colA, long rowA, long colB, long rowB, long level, unsigned long bRight);
    long CalcRigid(long colA, long rowA, long colB, long rowB, long level, unsigned long bRight);
    void SetDefaultRotation(CStitchTransform* R, long colA, long rowA, long colB, long rowB,
                            unsigned long bRight);

    // Robust rotation with R b[k] ~ a[k]; 1 found, 0 failed (R untouched).
    long RobustMotionEstimation(double a[][3], double b[][3], long n, CStitchTransform* R);
    // Third-smallest squared residual |R b[k] - a[k]|^2 (the largest when n < 3).
    double MedianDist(double a[][3], double b[][3], long n, CStitchTransform* R);
    // Least-squares rotation (never a reflection); 1 found, 0 failed.
    long SVDMotionEstimation(double a[][3], double b[][3], long n, CStitchTransform* R);
    // a[1..m][1..n] = U, w[1..n], v[1..n][1..n]; 1 done, 0 (m < n or no convergence).
    static int SVDcompute(double** a, int m, int n, double** v, double* w);
    // 2-D rigid fit with T b[k] ~ a[k] (x, y of each vector); pResidual may be null.
    long ComputeRigidTransform(double a[][3], double b[][3], long n, CStitchTransform* T,
                               double* pResidual);
    static int CholeskyDecompose(const double* A, int n, double* L);
    static int SolvePDEquation(const double* A, const double* b, double* x, int n, double* L,
                               double* y);
    // Maps point p of image B into image A through rotation R.
    static tagPOINT RotatePoint(const CStitchTransform* R, double f, long level, tagPOINT p,
                                double cxA, double cyA, double cxB, double cyB);
    // v <- v / |v|; false (v unchanged) for a vector of length 0 or not finite.
    static bool Normalize(double* v);

    CStitchOptions* m_pOptions;

private:
    // Calls visit(colA, rowA, colB, rowB, bRight) for every link of the grid.
    template <typename F>
    void ForEachLink(bool checkTileTwins, F&& visit);
    // Unit rays of the pair's twins at the level; their number (at most 40).
    long BuildRays(long colA, long rowA, long colB, long rowB, long level, unsigned long bRight,
                   double a[][3], double b[][3]);
};
