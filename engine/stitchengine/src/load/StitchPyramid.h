// CStitchPyramid: the halved copies of one source image. Level 0 comes from
// the host's get-image callback and goes back through its delete callback;
// levels above are engine blocks made by 2x2 averaging.
#pragma once

#include <memory>

#include "FileLayer.h"
#include "tessaro/tessaro.h"

class CImage;

class CStitchPyramid {
public:
    CStitchPyramid() = default;
    // Gives back any level still held, so no host image or block outlives its image.
    ~CStitchPyramid();
    CStitchPyramid(CStitchPyramid&& other) noexcept;
    CStitchPyramid& operator=(CStitchPyramid&& other) noexcept;

    // Levels 1 to topLevel from level 0; with OUTPUT_QUARTER level 1 is not kept.
    long BuildPyramid(long topLevel, long outputSize, long progressStart, long progressEnd);
    static long ZoomImageBy2x2(CImage* src, CImage* dst, long progressStart, long progressEnd);
    // The level's handle, fetching level 0 from the host when needed; 0 when unavailable.
    DIBHandle LockHDib(int level);
    // Drops level 0 again when it is fetched from disk on every use.
    void UnlockHDib(int level);
    void ReleaseLayer(int level);
    // Gives back every level held and frees the slot array.
    void ReleaseAllLayers();
    static long ZoomRatio(long level) { return 1L << level; }
    void PermuteData(CStitchPyramid* other);

    // Largest level-0 size over the images of the last pyramid build.
    static long m_lMaxW;
    static long m_lMaxH;

    std::unique_ptr<DIBHandle[]> m_phLayer;
    long m_lSlotCount = 0;  // slots of m_phLayer
    long m_lLayerCount = 0;
    long m_lWidth = 0;
    long m_lHeight = 0;
    long m_lDiskLayers = 0;
    // Level 0 is an engine-made 24-bit copy of a host image of another depth.
    long m_bOwnLevel0 = 0;
    PathSlot m_szPath = {};

private:
    // Asks the host for level 0 and makes it 24-bit; 0 or the failure code.
    long FetchLevel0(DIBHandle* out);
    void GiveBackLevel0(DIBHandle* handle);
    void SwapWith(CStitchPyramid& other) noexcept;
};
