// CStitchMatch: point twins of every pair of neighbouring images on one
// pyramid level. Corners of the second image inside the pair's overlap are
// searched as 8x8 patches around their predicted place in the first image;
// pairs where too little can be measured get three default twins from the
// prediction. Also the patch search itself and the fine-tune point match.
#pragma once

#include "MatchRansac.h"
#include "StitchOptions.h"

struct tagRGBTRIPLE {
    unsigned char rgbtBlue;
    unsigned char rgbtGreen;
    unsigned char rgbtRed;
};

class CStitchMatch {
public:
    explicit CStitchMatch(CStitchOptions* options) : m_pOptions(options) {}

    long Run(long level, unsigned long bFirst, long progressFrom, long progressTo);
    long StartUpMatchFirstTime(long level, long progressFrom, long progressTo);
    long StartUpMatch(long level, long progressFrom, long progressTo);

    long SearchCandidatesFirstTime(long colA, long rowA, long colB, long rowB, long level,
                                   unsigned long bRight);
    long SearchCandidates(long colA, long rowA, long colB, long rowB, long level,
                          unsigned long bRight);
    long SearchModifyCandidates(tagPOINT offset, long colA, long rowA, long colB, long rowB,
                                long level, unsigned long bRight);
    unsigned long IsOverlapTooLarge(long colA, long rowA, long colB, long rowB, long level,
                                    unsigned long bRight);

    void CalcOverlapRegions(long colA, long rowA, long colB, long rowB, long level,
                            unsigned long bRight);
    void RefineOverlapRegion(PointTwinList* list, long level, CStitchElement* a, CStitchElement* b,
                             unsigned long bRight);
    tagPOINT CalcOtherShiftValues(long colP, long rowP, long colA, long rowA, long colB, long rowB,
                                  long level, unsigned long bRight);

    void SetShiftDefaultFeatures(PointTwinList* list, const tagRECT& rect, unsigned long bRight,
                                 tagPOINT* offset);
    void SetRotateShiftDefaultFeatures(PointTwinList* list, const tagRECT& rect,
                                       unsigned long bRight, tagPOINT* offset, double angle,
                                       double centerX, double centerY);
    void SetRotateDefaultFeatures(PointTwinList* list, const tagRECT& rect, unsigned long bRight,
                                  CStitchTransform* rotation, double centerAX, double centerAY,
                                  double centerBX, double centerBY, double focal);
    void RemoveWrongTwins(PointTwinList* list, long width, long height, unsigned long bRight);
    unsigned long StartUpRansac(CMatchRansac ransac, PointTwinList* list);

    // Best place of the 8x8 patch in rect of the image, nearest to *point:
    // 0.0 rect too small, -1.0 no match (point untouched), else the patch's
    // standard deviation with *point the found window centre.
    double SearchMatch(CImage* image, tagRGBTRIPLE (*patch)[8], const tagRECT& rect,
                       tagPOINT* point);
    // Moves *pointInCell onto the scene point at *pointInNeighbour: 0, or -3
    // when the cell has no image or no such neighbour or a level-0 image cannot be had.
    long AutoMatchForFineTune(tagPOINT cell, unsigned long bRight, long radius,
                              tagPOINT* pointInNeighbour, tagPOINT* pointInCell);
    // The patch around (x, y) of a locked 24-bit image; pixels outside repeat the edge.
    static void CutPatch(CImage* image, long x, long y, tagRGBTRIPLE (*patch)[8]);

    CStitchOptions* m_pOptions;

private:
    bool Telephoto() const { return m_pOptions->m_camera.m_lLens == LENS_TELEPHOTO; }
    // Both pair loops: every pair of the grid in order, with progress; on later levels an
    // image that nearly covers its predecessor is dropped.
    long MatchPairs(long level, bool firstLevel, long progressFrom, long progressTo);

    // Along a row or column the second photo of a pair is the first of the next:
    // SearchCandidates leaves its level with it (m_bKeepSecond), and MatchPairs gives
    // it back when the next pair does not start with it or the loop ends, so the host
    // decodes each photo once per level instead of twice.
    bool m_bKeepSecond = false;
    CStitchElement* m_pKept = nullptr;
};
