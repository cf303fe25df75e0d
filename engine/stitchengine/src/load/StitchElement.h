// CStitchElement: one image of the grid with its pyramid and the data of the
// pairs it forms with its right and lower neighbours.
#pragma once

#include <memory>

#include "OrderParam.h"
#include "PointTwinList.h"
#include "RenderBlock.h"
#include "StitchPyramid.h"
#include "StitchTransform.h"

class CStitchElement : public CStitchPyramid, public RenderBlock {
public:
    CStitchElement() = default;
    CStitchElement(CStitchElement&&) noexcept = default;
    CStitchElement& operator=(CStitchElement&&) noexcept = default;

    long m_bExist = 1;
    long m_bInUse = 1;
    long m_bBrightnessRef = 0;
    PointTwinList m_twinRight{};
    PointTwinList m_twinDown{};
    CStitchTransform m_tfImage{};
    CStitchTransform m_tfRight{};
    CStitchTransform m_tfDown{};
    double m_dAngleRight = 0;
    double m_dAngleDown = 0;
    unsigned char m_abyLut[3][256]{};
    double m_dScoreRight = 0;
    double m_dScoreDown = 0;
    tagRECT m_rcOverlap[4]{};  // level-0 pixels, right and bottom inclusive
    long m_lBrightness = 0;
    long m_lBrightDiffRight = 0;
    long m_lBrightDiffDown = 0;
    long m_bDefaultTwinsRight = 0;
    long m_bDefaultTwinsDown = 0;
    std::unique_ptr<ORDER_PARAM[]> m_pOrderRight;
    std::unique_ptr<ORDER_PARAM[]> m_pOrderDown;
    long m_lOrderRightCount = 0;
    long m_lOrderDownCount = 0;
    long m_lOrderCol = -1;
    long m_lOrderRow = -1;
};
