/*
 * Sets the grid's columns and rows from the image count and the style; a tile grid keeps its
 * present shape.
 */
#include "ImageSet.h"

#include "StitchOptions.h"

void ShapeGridForCount(CStitchOptions* options) {
    CStitchMatrix& m = options->m_matrix;
    switch (m.m_lStyle) {
        case STITCH_VERTICAL:
            m.m_lCols = 1;
            m.m_lRows = m.m_lCount;
            break;
        case STITCH_TILE:
            break;
        default:
            m.m_lCols = m.m_lCount;
            m.m_lRows = 1;
            break;
    }
}
