// The two backups the blend stage keeps so that a failed re-stitch leaves the
// previous result usable: the geometry and colour data of every cell
// (fine-tune), and every cell's temporary files, seam paths and rectangles
// (seam edits and renders).
#pragma once

#include <memory>

#include "StitchTransform.h"
#include "tessaro/tessaro.h"

struct FTDataMemo {
    CStitchTransform m_tfImage{};
    tagRECT m_rcWarp{};
    long m_lBrightness = 0;
    long m_lBrightDiffRight = 0;
    long m_lBrightDiffDown = 0;
    unsigned char m_abyLut[3][256]{};
};

struct PathDataMemo {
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
};
