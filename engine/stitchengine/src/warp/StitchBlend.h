// CStitchBlend: the blend stage of one stitch at the working level: the
// canvas, the images' footprints on it, the warps that resample each image
// onto the panorama surface and the crop rectangle of the finished canvas.
#pragma once

#include <cstdint>
#include <memory>

#include "BlendMemo.h"
#include "Image.h"
#include "Mask.h"
#include "ScanRegion.h"
#include "tessaro/tessaro.h"

class CFinestColorCorrection;
class CSmoothRender;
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

    // Runs the stage: mode 0 stitches, mode 1 re-stitches after fine-tuning
    // and puts the cells' geometry and colours back when the render fails.
    long Run(unsigned long mode);

    // Backups around a render.
    long BackupForFineTune(std::unique_ptr<FTDataMemo[]>& memo, tagRECT* lastCanvas,
                           tagRECT* canvas);
    void ReturnOriginData(const FTDataMemo* memo, const tagRECT* lastCanvas, const tagRECT* canvas);
    long BackupForAdjustPath(std::unique_ptr<PathDataMemo[]>& memo);
    void ReturnOriginFile(PathDataMemo* memo);
    void DeleteOldTempFile(PathDataMemo* memo);

    // Renderers: rows, columns, 360 rows and method-1 grids; sphere grids;
    // telephoto. 0, -1, -2, -3, -4 or a step's code; the previous result
    // stays unless 0 is returned.
    long RenderAuto();
    long RenderWideAngle();
    long RenderTelephoto();
    void CalcBoundaryTelephoto(CStitchElement* element, long col, long row, tagRECT& rc,
                               tagRECT& band, tagRECT& core);
    long ProjectForTelephoto(CStitchElement* element, long col, long row, const tagRECT& rc,
                             const tagRECT& band, const tagRECT& core, CImage* canvas, CMask* mask,
                             long start, long end);

    // Colour and seam of the image being added against what is placed.
    long StartUpColorCorrection(long col, long row, const tagRECT& rcWarp, const tagRECT&,
                                CFinestColorCorrection* fcc, unsigned long);
    long StartUpSmoothStitch(long col, long row, const tagRECT& rcWarp, const tagRECT& rcExtra,
                             CSmoothRender* onCanvas, CSmoothRender* onExtra, long start, long end);
    long StartUpSmoothStitchTile(long col, long row, const tagRECT& rcWarp, const tagRECT& rcTarget,
                                 CSmoothRender* render, unsigned long left, long start, long end);
    // Folds the part of a 360 row beyond the perimeter back onto the canvas
    // and seams it with the first image: 0, -2, -3 or the seam's code.
    long SmoothExtraImagePanorama(const tagRECT& rcExtra, CImage* extra, CMask* extraMask,
                                  const tagRECT& rcCanvas, CImage* canvas, CMask* canvasMask,
                                  long start, long end);
    // Copies the masked pixels of rc (canvas coordinates, clipped to both
    // images) from source placed at rcSource to dest placed at rcDest.
    static void CopySubImage(const tagRECT& rc, const tagRECT& rcSource, const tagRECT& rcDest,
                             const CImage* source, const CMask* sourceMask, CImage* dest,
                             CMask* destMask);
    // Cuts the current warped image back out of the overlap of the two
    // images before it: 1 with the trimmed copy handed out, 0 nothing to trim,
    // -2 out of memory.
    long ModifyOneWarpImageForeward(long col, long row, unsigned long horizontal,
                                    const CImage* warped, const CMask* mask,
                                    std::unique_ptr<CImage>& trimmed,
                                    std::unique_ptr<CMask>& trimmedMask);

    // An image with its mask and placement, as the renderers pass them around.
    struct MaskedImage;

    long m_lLevel;
    long m_lPerimeter = 0;
    double m_dRadius = 0;
    tagRECT m_rcCanvas{};
    std::unique_ptr<CScanRegion[]> m_pScanRegion;
    std::unique_ptr<double[]> m_pdAxis;
    CStitchOptions* m_pOptions;

private:
    struct RenderState;
    void SetPerimeter();
    // The warp of cell k through a Projection made of the image transform, the
    // radius and any extra terms; the Project2* warps name their projection.
    template <typename Projection, typename... Extra>
    long Project(CImage* source, CStitchElement* element, long k, std::unique_ptr<CImage>& warped,
                 std::unique_ptr<CMask>& mask, unsigned long& locked, long start, long end,
                 long brightness, Extra&&... extra);
    // Warps the cell's layer onto the surface of the style and method.
    long WarpCell(CStitchElement* e, long k, MaskedImage& warped, long start, long mid);
    // Crops, hands the canvas over as the result and drops the old files.
    long FinishRender(RenderState& st);
};
