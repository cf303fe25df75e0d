/*
 * Holds the images of a stitch as a row-major grid and runs pyramid work over them. GetElement is
 * the checked way into the array and gives null for a cell that has no image. BuildAllPyramids
 * builds one image after another, gives each an equal share of the progress range and stops at the
 * first failure or cancellation.
 */
#include "StitchMatrix.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "Host.h"

// A capacity of 0 or less still gives one slot.
CProcessingList::CProcessingList(long capacity)
    : m_pCell(new Cell[std::max(capacity, 1L)]), m_lCapacity(std::max(capacity, 1L)) {}

long CProcessingList::IsInList(long col, long row) const {
    for (long i = 0; i < m_lCount; ++i)
        if (m_pCell[i].col == col && m_pCell[i].row == row) return 1;
    return 0;
}

void CProcessingList::Get(long i, long* col, long* row) const {
    *col = m_pCell[i].col;
    *row = m_pCell[i].row;
}

// A cell that no longer fits is dropped silently, and duplicates are not looked for: callers ask
// IsInList first.
void CProcessingList::Add(long col, long row) {
    if (m_lCount < m_lCapacity) m_pCell[m_lCount++] = Cell{col, row};
}

CStitchElement* CStitchMatrix::GetElement(long col, long row) const {
    if (!m_pElements || col < 0 || col >= m_lCols || row < 0 || row >= m_lRows) return nullptr;
    // The last row may be incomplete: with 3 columns, 2 rows and 5 elements, column 2 of row 1 has
    // index 5 and yields null.
    const long index = row * m_lCols + col;
    if (index >= m_lLength) return nullptr;
    CStitchElement* e = &m_pElements[index];
    return e->m_bExist ? e : nullptr;
}

void CStitchMatrix::GetProcessingList(CProcessingList* list) const {
    list->Clear();
    long r = 0;
    while (r < m_lRows && !GetElement(0, r)) ++r;
    list->Add(0, r);
    for (long i = 0; list->Count() < m_lCount && i < list->Count();) {
        ++i;
        const long col = m_lCols ? i % m_lCols : 0;
        const long row = m_lCols ? i / m_lCols : 0;
        if (GetElement(col, row) && !list->IsInList(col, row)) list->Add(col, row);
    }
}

void CStitchMatrix::ReleaseLayerImages(long level) {
    for (long i = 0; i < m_lLength; ++i)
        if (m_pElements[i].m_bExist) m_pElements[i].ReleaseLayer(static_cast<int>(level));
}

long CStitchMatrix::BuildAllPyramids(long diskLayers, long topLevel, long outputSize) {
    if (Host::ShowProgress(0)) return StitchCancelled;
    CStitchPyramid::m_lMaxW = 0;
    CStitchPyramid::m_lMaxH = 0;
    // Tile grids visit existing cells row by row; other styles the used elements.
    long k = 0;
    const auto build = [&](CStitchElement& e) -> long {
        // With three images the shares are 0 to 33, 33 to 66 and 66 to 100.
        const long a = k * 100 / m_lCount;
        const long b = (k + 1) * 100 / m_lCount;
        ++k;
        if (Host::ShowProgress(a)) return StitchCancelled;
        e.m_lDiskLayers = diskLayers;
        return e.BuildPyramid(topLevel, outputSize, a, b);
    };
    if (m_lStyle == STITCH_TILE) {
        for (long row = 0; row < m_lRows; ++row)
            for (long col = 0; col < m_lCols; ++col)
                if (CStitchElement* e = GetElement(col, row))
                    if (const long r = build(*e); r != 0) return r;
    } else {
        for (long i = 0; i < m_lCount && i < m_lLength; ++i)
            if (const long r = build(m_pElements[i]); r != 0) return r;
    }
    return Host::ShowProgress(100) ? StitchCancelled : 0;
}

void CStitchMatrix::SetElements(std::unique_ptr<CStitchElement[]> elements, long length) {
    m_pElements = std::move(elements);
    // A null array is recorded with length 0, so loops up to m_lLength never touch it. m_lCount is
    // left to the caller.
    m_lLength = m_pElements ? length : 0;
}
