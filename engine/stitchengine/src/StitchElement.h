// CStitchElement: one image of the grid with its pyramid and the data of the
// pairs it forms with its right and lower neighbours.
#pragma once

#include <memory>

#include "OrderParam.h"
#include "PointTwinList.h"
#include "StitchPyramid.h"
#include "StitchTransform.h"

// Carries the state of one grid image through the whole stitch: the matched points and transforms
// it shares with its right and lower neighbours, its colour correction, and the rectangles and
// temporary-file ids of its intermediate results. Pair data sits on the left or upper image of the
// pair, so code that needs the link to the left neighbour reads that neighbour's right-hand
// members. In a 360 row the last column's right-hand pair closes the ring with column 0. Elements
// can be moved but not copied.
class CStitchElement : public CStitchPyramid {
public:
    static constexpr int kFileIdCount = 10;

    CStitchElement() = default;
    CStitchElement(CStitchElement&&) noexcept = default;
    CStitchElement& operator=(CStitchElement&&) noexcept = default;

    // The ten temporary-file ids, in the order they are deleted.
    template <typename F>
    void ForEachFileId(F&& f) {
        // Passes each id by reference, so the callback can reset it as well as read it. A new id
        // needs both an entry here and a higher kFileIdCount, since a count without its entry
        // leaves a null pointer to dereference.
        long* ids[kFileIdCount] = {&m_lWarpImageFile,    &m_lWarpMaskFile,    &m_lGraphFileRight,
                                   &m_lRowImageFile,     &m_lRowMaskFile,     &m_lGraphFileDown,
                                   &m_lNextRowImageFile, &m_lNextRowMaskFile, &m_lExtraImageFile,
                                   &m_lExtraMaskFile};
        for (long* id : ids) f(*id);
    }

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
    // Indexed by channel, then by source value; all zero, hence black, until filled.
    unsigned char m_abyLut[3][256]{};
    double m_dScoreRight = 0;
    double m_dScoreDown = 0;
    tagRECT m_rcOverlap[4]{};  // level-0 pixels, right and bottom inclusive
    long m_lBrightness = 0;
    long m_lBrightDiffRight = 0;
    long m_lBrightDiffDown = 0;
    long m_bDefaultTwinsRight = 0;
    long m_bDefaultTwinsDown = 0;
    tagRECT m_rcWarp{};
    long m_lWarpImageFile = -1;
    long m_lWarpMaskFile = -1;
    long m_lGraphFileRight = -1;
    std::unique_ptr<unsigned short[]> m_pwPathRight;
    tagRECT m_rcRow{};
    long m_lRowImageFile = -1;
    long m_lRowMaskFile = -1;
    long m_lNextRowImageFile = -1;
    long m_lNextRowMaskFile = -1;
    long m_lGraphFileDown = -1;
    std::unique_ptr<unsigned short[]> m_pwPathDown;
    tagRECT m_rcExtra{};
    long m_lExtraImageFile = -1;
    long m_lExtraMaskFile = -1;
    std::unique_ptr<ORDER_PARAM[]> m_pOrderRight;
    std::unique_ptr<ORDER_PARAM[]> m_pOrderDown;
    long m_lOrderRightCount = 0;
    long m_lOrderDownCount = 0;
    long m_lOrderCol = -1;
    long m_lOrderRow = -1;
};
