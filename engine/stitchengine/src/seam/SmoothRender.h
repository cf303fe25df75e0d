// CSmoothRender: the seam of one overlapping pair. It finds the dividing path
// through the overlap along which the two warped images differ least (or
// re-routes it through a point the user moved), keeps image A on its side
// and image B on the other, and mixes a band around it with a three-level
// integer Laplacian pyramid blend. Image B receives the result.
//
// Graph orientation: for a horizontal pair graph row r, column c is overlap
// pixel (c, r); for a vertical pair the graph is transposed. A dividing path
// is an array of unsigned 16-bit values: [0] the entries in use (0 = empty
// path), [1] the last graph row, [2 + k] the column of row [1] - k
// (kNoColumn = no column in that row).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "Image.h"
#include "Mask.h"
#include "tessaro/tessaro.h"

class CStitchElement;
struct CStitchOptions;

class CSmoothRender {
public:
    static constexpr unsigned short kInvalid = 65535;   // graph: not covered by both images
    static constexpr unsigned short kNoColumn = 65535;  // path: row without a column
    // Paths index columns and count rows in 16 bits: longer graph sides are refused.
    static constexpr long kMaxGraphSide = 65533;
    static constexpr long kLevels = 3;
    // Paths of fewer rows are not blended.
    static constexpr long kMinPathRows = 32;

    CSmoothRender(CStitchOptions* options, CImage* imageA, CMask* maskA, CImage* imageB,
                  CMask* maskB);
    ~CSmoothRender();
    CSmoothRender(const CSmoothRender&) = delete;
    CSmoothRender& operator=(const CSmoothRender&) = delete;

    // Seams and blends the overlap rcOverlap (canvas pixels) of images placed
    // at rcA and rcB; element receives the graph file and the path.
    // 0 (also when nothing was blended), -1, -2, -3.
    long Run(const tagRECT& rcOverlap, const tagRECT& rcA, const tagRECT& rcB,
             CStitchElement* element, unsigned long bHorz, long progressStart, long progressEnd);
    // Re-routes the saved seam of the pair whose first image is cell through
    // points[0] (points[1], points[2]: optional start and end) and re-blends;
    // rcA, rcB are the overlap in each image's pixels. *path needs room for
    // the graph height + 2 entries. 0, -1, -2, -3.
    long SearchRun(tagPOINT cell, unsigned long bHorz, tagRECT rcA, tagRECT rcB,
                   const tagPOINT* points, unsigned long bCheckOnly, unsigned long* pbAccepted,
                   unsigned short** path);

    // Seam search.
    long CalcDividingPath(long progressStart, long progressEnd);
    void DifferenceMap(unsigned short* graph) const;
    unsigned long RotateWeightedGraph(unsigned short* graph) const;
    long DividingPathGlobal(const unsigned short* graph);
    long DividingPathByPoints(const unsigned short* graph, tagPOINT cell, const tagPOINT* points,
                              unsigned long bCheckOnly, unsigned long* pbAccepted);
    long SetWeightedFlags(const unsigned short* graph);
    // Keeps the tile row seam's parts and starts writing m_graph's file, which Run waits for
    // after the blend (GraphKept).
    long BackupForAdjustPath();
    // Waits for the graph's file and lets the graph go; false when the file was not written.
    bool GraphKept();

    // Blend across the path.
    long StitchWithLaplace(long progressStart, long progressEnd);
    void SetWeightedCoefficients();
    void GetOriginOverlapData();
    void StartupWeightedLaplacePyramid();
    void KeepWeightsForNextChannel();
    void ReplaceWithLaplace();
    void ReplaceData();

    // Band pyramids.
    long AllocMemoryForPyramid();
    void ReleaseMemoryForPyramid();
    long StartupGaussianPyramid();
    long StartupWeightedGaussianPyramid();
    long StartupLaplacePyramid(long progressStart, long progressEnd);
    long ReconstructLaplacePyramid(long progressStart, long progressEnd);
    // Whether a band of this size goes through all levels of the pyramids.
    static bool PyramidLimitsMet(long bandWidth, long pathRows);
    static long BandHalfWidth(long overlapAcross, long workLevel);

    long LevelWidth(long level) const { return m_lBandWidth >> level; }
    long LevelHeight(long level) const { return m_lPathRows >> level; }
    unsigned short PathColumnOfRow(long pathRow) const {
        return m_pwPath[m_pwPath[0] - 1 - pathRow];
    }
    long PathFirstRow() const { return long{m_pwPath[1]} - m_pwPath[0] + 3; }

    CImage* m_pImageA;
    CMask* m_pMaskA;
    CImage* m_pImageB;
    CMask* m_pMaskB;
    CStitchOptions* m_pOptions;
    CStitchElement* m_pElement = nullptr;
    // The path being built; owned by m_pwPathOwned until it is handed to the element.
    unsigned short* m_pwPath = nullptr;
    std::unique_ptr<unsigned short[]> m_pwPathOwned;
    // The seam search's graph, held while its file is written beside the blend.
    std::unique_ptr<unsigned short[]> m_graph;
    std::thread m_graphWrite;
    bool m_bGraphWritten = true;
    tagRECT m_rcOverlapA{};
    tagRECT m_rcOverlapB{};
    unsigned long m_bHorz = 1;
    std::unique_ptr<int16_t[]> m_ppsPyramidA[kLevels];
    std::unique_ptr<int16_t[]> m_ppsPyramidB[kLevels];
    std::unique_ptr<int32_t[]> m_pplPyramidW[kLevels];
    std::unique_ptr<long[]> m_plFlags;
    std::unique_ptr<long[]> m_plExtent;
    long m_lLevels = kLevels;
    long m_lGraphWidth = 0;
    long m_lGraphHeight = 0;
    long m_lBand = 0;
    long m_lBandWidth = 0;
    long m_lPathRows = 0;
    long m_lChannel = 0;
    long m_alReduceFilter[5] = {};
    long m_alExpandFilter[5] = {};
    long m_lReduceTaps = 0;
    long m_lExpandTaps = 0;
    // Run calls it on the caller's thread once the seam is found, before B's pixels or mask
    // change; false fails the seam.
    std::function<bool()> m_beforeBlend;

private:
    // Steps along one graph row through both images' pixels and mask bits.
    struct BandWalk {
        BandWalk(CSmoothRender& render, long graphRow, long graphColumn);
        bool InA() const { return maskA.GetPixel(ay, ax) != 0; }
        bool InB() const { return maskB.GetPixel(by, bx) != 0; }
        void CoverB() const { maskB.SetPixel(by, bx, true); }
        void Next() {
            pixelA += strideA;
            pixelB += strideB;
            if (horizontal) {
                ++ax, ++bx;
            } else {
                ++ay, ++by;
            }
        }
        const CMask& maskA;
        CMask& maskB;
        const bool horizontal;
        long ax, ay, bx, by;
        unsigned char* pixelA;
        unsigned char* pixelB;
        int64_t strideA, strideB;
    };

    // Overlap pixel of a graph position.
    void OverlapPixel(long row, long column, long& x, long& y) const {
        if (m_bHorz == 1) {
            x = column;
            y = row;
        } else {
            x = row;
            y = column;
        }
    }
    // body(first, last) over blocks of graph rows [begin, end) on the engine's workers; no two
    // blocks write the same byte of B's image or mask.
    template <typename Body>
    void ForGraphRowBlocks(long begin, long end, Body&& body) const;
    void SetEmptyPath();
    void FreePath();
    bool RowQualifies(const unsigned short* graph, long row) const;
    bool OverlapInsideImages() const;
};
