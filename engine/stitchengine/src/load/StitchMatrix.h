// CStitchMatrix: the image grid of an instance, row-major; CProcessingList:
// a list of grid cells.
#pragma once

#include <memory>

#include "StitchElement.h"

class CProcessingList {
public:
    struct Cell {
        long col;
        long row;
    };

    // The caller gives at least columns x rows of capacity.
    explicit CProcessingList(long capacity);
    long Count() const { return m_lCount; }
    long IsInList(long col, long row) const;
    void Get(long i, long* col, long* row) const;
    void Add(long col, long row);
    void Clear() { m_lCount = 0; }

    std::unique_ptr<Cell[]> m_pCell;
    long m_lCapacity = 0;
    long m_lCount = 0;
};

struct CStitchMatrix {
    // 0 outside the grid, without an element array, or for a cell without image.
    CStitchElement* GetElement(long col, long row) const;
    void GetProcessingList(CProcessingList* list) const;
    void ReleaseLayerImages(long level);
    // Every used image's pyramid (CStitchPyramid::BuildPyramid).
    long BuildAllPyramids(long diskLayers, long topLevel, long outputSize);
    // Replaces the element array (may be empty) and records its length.
    void SetElements(std::unique_ptr<CStitchElement[]> elements, long length);

    std::unique_ptr<CStitchElement[]> m_pElements;
    long m_lLength = 0;  // elements in the array; m_lCount of them are in use
    long m_lStyle = STITCH_HORIZONTAL;
    long m_lCols = 0;
    long m_lRows = 0;
    long m_lCount = 0;
};
