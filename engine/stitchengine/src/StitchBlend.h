// CStitchBlend: the blend stage of one stitch at the working level: the
// canvas, the images' footprints on it, the warps that resample each image
// onto the panorama surface and the crop rectangle of the finished canvas.
#pragma once

#include <cstdint>
#include <memory>

#include "Image.h"
#include "Mask.h"
#include "ScanRegion.h"
#include "tessaro/tessaro.h"

class CStitchElement;
struct CStitchOptions;

// Largest canvas or warped image the engine makes: beyond it a stitch is
// refused rather than left to exhaust memory.
constexpr int64_t kMaxCanvasPixels = int64_t{1} << 28;

class CStitchBlend {
public:
    CStitchBlend(CStitchOptions* options, long level) : m_lLevel(level), m_pOptions(options) {}

    // The warps resample source (the element's layer at m_lLevel) over the
    // covered pixels of scan region k into a new image of the region's
    // bounding rectangle and its mask. warped and mask are handed out even on
    // failure (live objects or null); locked is 1 once warped is locked.
    // 0, -1 cancelled, -2 out of memory, -4 region too large.
    long Project2Cylinder(CImage* source, CStitchElement* element, long k,
                          std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                          unsigned long& locked, long start, long end);
    long Project2CylinderVert(CImage* source, CStitchElement* element, long k,
                              std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                              unsigned long& locked, long start, long end);
    long Project2Sphere(CImage* source, CStitchElement* element, long k,
                        std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                        unsigned long& locked, long start, long end);

    // A 24-bit image of rc's size, locked and cleared to the fill colour, and
    // an empty mask of the same size: 0, -2 (both null) or -4 (rc empty or
    // beyond kMaxCanvasPixels).
    long AllocImageAndMask(std::unique_ptr<CImage>& image, std::unique_ptr<CMask>& mask,
                           const tagRECT& rc, unsigned long& locked);
    // The extra canvas of a 360 row: the columns of the regions that reach
    // past the perimeter, over the canvas's rows.
    long AllocExtraImagePanorama(std::unique_ptr<CImage>& image, std::unique_ptr<CMask>& mask,
                                 tagRECT& rc, unsigned long& locked);

    // A rectangle of covered pixels of the canvas mask, relative to the
    // canvas; the empty rectangle for a null mask or an unknown style.
    tagRECT CropPictureRect(const CMask* mask) const;

    long m_lLevel;
    long m_lPerimeter = 0;
    double m_dRadius = 0;
    tagRECT m_rcCanvas{};
    std::unique_ptr<CScanRegion[]> m_pScanRegion;
    std::unique_ptr<double[]> m_pdAxis;
    CStitchOptions* m_pOptions;
};
