#include "ImageSet.h"

#include "StitchOptions.h"

void ReleaseElementMemory(CStitchOptions* options) {
    CStitchMatrix& m = options->m_matrix;
    // Every element of the array, also those behind the used ones (dropped
    // images, or the remains of a failed append), and every level of each:
    // a level left below the working level would otherwise never go back.
    for (long i = 0; i < m.m_lLength; ++i) DeleteMemoryForOneElement(options, &m.m_pElements[i]);
    m.SetElements(nullptr, 0);
    m.m_lCount = 0;
}

void DeleteMemoryForOneElement(CStitchOptions* options, CStitchElement* element) {
    options->DeleteOneElementTempFiles(element);
    element->ReleaseAllLayers();
}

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
