// Corner detection for the point-twin matcher: CCornerDetector is the
// abstract detector over a rectangle of a locked 24-bit image;
// CRosenfeldCorner measures curvature-based cornerness on a smoothed grey
// image and reports strong, well-spaced corners.
#pragma once

#include <vector>

#include "Image.h"
#include "tessaro/tessaro.h"

class CCornerDetector {
public:
    // Inclusive bounds in image pixels; must lie inside the image.
    struct ImageRegion {
        long m_lLeft;
        long m_lRight;
        long m_lTop;
        long m_lBottom;
    };

    virtual int GetCornerList(int maxCount, tagPOINT* out) = 0;
    virtual bool Run() = 0;

    // Grey (117 b0 + 601 b1 + 306 b2) >> 10 smoothed by 1-2-1 in both
    // directions, W x H bytes row after row.
    static void BlurGrayImage(CImage* image, unsigned char* out, const ImageRegion& region);
    static void BlurHImageLine(unsigned char* in, unsigned char* out, int n);

protected:
    CCornerDetector(CImage* image, const ImageRegion& region) : m_pImage(image), m_region(region) {}
    ~CCornerDetector() = default;

    CImage* m_pImage;
    ImageRegion m_region;
};

class CRosenfeldCorner final : public CCornerDetector {
public:
    struct CRosenfeldParams {
        int m_nMinDistance;
        int m_nThresholdTenths;
    };
    struct Corner {
        long x;  // relative to the region's left column
        long y;  // relative to its top row
        short strength;
    };

    CRosenfeldCorner(CImage* image, const ImageRegion& region, CRosenfeldParams params);
    ~CRosenfeldCorner() = default;

    // Candidates sorted by strength, strongest first, ties in scan order;
    // false when there is none or memory runs out.
    bool Run() override;
    // At most maxCount corners no closer than the spacing to a stronger one,
    // in image coordinates; 0 when the detector finds nothing.
    int GetCornerList(int maxCount, tagPOINT* out) override;

    CRosenfeldParams m_params;
    std::vector<Corner> m_pCorners;
    int m_nCorners = 0;
};
