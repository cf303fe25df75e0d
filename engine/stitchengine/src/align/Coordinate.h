// CCoordinate: the global transform of every image (m_tfImage) from the
// pairwise links, levelled so that the panorama's vertical is the frame's y
// axis and azimuth 0 lies at the left edge of the first image. The static
// 3-vector helpers keep the names the rotation code knows them by.
#pragma once

struct CStitchOptions;
struct CStitchTransform;
class CProcessingList;

class CCoordinate {
public:
    explicit CCoordinate(CStitchOptions* options = nullptr) : m_pOptions(options) {}

    // Rows, columns and tile grids; always 0.
    long Run();
    // The 360-degree row: bisects the focal length until the links close the
    // circle, then reports the remaining closure rotation as a unit axis and
    // an angle. 0, -4 (closure not a rotation) or motion estimation's code.
    long PanoramaRun(double* axis, double* angle, long level);

    long CoordinateLandscape();
    long CoordinateSkyscraper();
    long CoordinateWideangle();
    void RelaxationWideAngle(CProcessingList* list);
    // The x translation of the product of all links around the circle.
    double WrapPanorama();

    static void VerifyTransform(CStitchTransform* T, long lens);
    // 1 with axis and angle (angles beyond pi/4 reported as 0), 0 when m is
    // not a rotation (outputs untouched).
    static long UOM2AxisAngle(const double m[9], double axis[3], double* angle);
    static void AxisAngle2UOM(double m[9], const double axis[3], double angle);
    static void DeriveZ_Landscape(const double u[3], const double p[3], double m[3][3]);
    static void DeriveZ_Skyscraper(const double x[3], double p[3], double q[3], double m[3][3]);
    void CompensateRotationLandscape(const double u[3], CStitchTransform* C);
    void CompensateRotationSkyscraper(const double x[3], CStitchTransform* C);
    void CompensateRotationWideAngle(const double u[3], CStitchTransform* C);
    void CompensateRotationLeft(CStitchTransform* C);

    // out = a x b; out must be another array than a and b.
    static void CrossProduct(const double* a, const double* b, double* out);
    // m gets a, b and c as its columns.
    static void Evaluate2DArray(double m[3][3], const double* a, const double* b, const double* c);

    CStitchOptions* m_pOptions;

private:
    // G of every image of a row (bRight) or column: the chained links.
    void ChainLinks(unsigned long bRight);
    void CornerRays(long col, long row, double leftTop[3], double leftBottom[3]) const;
    // Every image's m_tfImage <- C m_tfImage, clamped.
    void ApplyToAll(const CStitchTransform& C);
};
