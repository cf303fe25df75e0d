// The two backups the blend stage keeps so that a failed re-stitch leaves the
// previous result usable: the geometry and colour data of every cell
// (fine-tune), and every cell's temporary files, seam paths and rectangles
// (seam edits and renders).
#pragma once

#include "RenderBlock.h"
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

// The seam-edit backup of one cell: its render block as it stood.
using PathDataMemo = RenderBlock;
