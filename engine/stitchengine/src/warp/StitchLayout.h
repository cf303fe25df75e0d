// CStitchLayout: where every image lands on the canvas at the blend level.
// Each image's border is traced through the projection into a closed outline
// of canvas points; its bounding rectangle and its span along every canvas
// row and column fill the cell's scan region, and the union of the bounding
// rectangles is the canvas.
#pragma once

#include <memory>

#include "Projection.h"
#include "ScanRegion.h"
#include "tessaro/tessaro.h"

struct CStitchOptions;

class CStitchLayout {
public:
    // The outline of one image and, for the 360-degree row, the closure
    // compensation angle of each of its points.
    struct Outline {
        std::unique_ptr<tagPOINT[]> points;
        std::unique_ptr<double[]> angles;
        long count = 0;
    };

    CStitchLayout(tagRECT* canvas, CScanRegion* regions, CStitchOptions* options, long level)
        : m_lLevel(level), m_prcCanvas(canvas), m_pRegions(regions), m_pOptions(options) {}

    // Rows, columns and tile grids. 0; -2 out of memory; -4 an image too
    // small to outline at this level, or no focal length.
    long Run();
    // The 360-degree row with the closure rotation (unit axis, radians).
    long PanoramaRun(const double* axis, double angle);

    long CodingEdges(Outline* outlines);
    long CodingEdgesTelephoto(Outline* outlines);
    long CodingEdgesPanorama(Outline* outlines, const CScanRegion* first, const double* axis,
                             double angle);
    void GetPointOnEdge(tagPOINT* pt, const PictureCoord& pic, long& lo, long& hi) const;
    void GetPointOnEdgePanorama(tagPOINT* pt, double* a, PictureCoord pic, long& lo, long& hi,
                                const double* axis, double angle) const;
    void ExtractBorder(const Outline* outlines, CScanRegion* regions) const;
    // Spans of every outline; with angles the column angles too (360 row).
    long ScanLines(const Outline* outlines, CScanRegion* regions, bool withAngles) const;
    static void ProcessInterrupt(CScanRegion& region, long x0, long y0, long x1, long y1);
    static void ProcessInterruptPanorama(CScanRegion& region, long x0, long y0, long x1, long y1,
                                         double a0, double a1);

    long m_lLevel;
    long m_lPerimeter = 0;
    double m_dRadius = 0;
    long m_lMinV = 0;
    long m_lMaxV = 0;
    tagRECT* m_prcCanvas;
    CScanRegion* m_pRegions;
    CStitchOptions* m_pOptions;

private:
    long CellCount() const;
    // The image of row-major cell k, or null.
    class CStitchElement* ElementAt(long k) const;
    void StoreWarpRectangles() const;
};
