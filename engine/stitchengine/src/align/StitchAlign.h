// CStitchAlign: the alignment stage of a stitch. Coarse offsets of every
// neighbouring pair on the coarsest level, then point twins, focal length and
// rotations level by level down to the working level, then coarse colour
// tables. All results land in the grid's elements.
#pragma once

#include "StitchOptions.h"

class CImage;

class CStitchAlign {
public:
    explicit CStitchAlign(CStitchOptions* options) : m_pOptions(options) {}

    // 0, or the first error met (-1 cancelled).
    long Run();
    // Coarse offsets of all pairs; bOverlapTooSmall = 1 when some pair
    // overlaps by 13 pixels or less.
    long StartUpCoarseAlign(long level, unsigned long& bOverlapTooSmall);
    long CoarseAlign(CImage* first, CImage* second, unsigned long bRight, CStitchElement* element,
                     unsigned long& bOverlapTooSmall);
    // Makes the coarse offsets of a tile grid agree around every 2x2 block.
    void ModifyShiftsForTile();

    CStitchOptions* m_pOptions;

private:
    // Whether the focal length is measured between levels.
    bool CalibratesFocalLength() const;
};
