// RenderBlock: what a render leaves for one grid cell: the temporary files of
// its warped image, strips and seam graphs, its seam paths and the canvas
// rectangles of those images. An element holds one; the seam-edit backup is a
// copy of it, moved back when a re-stitch fails.
#pragma once

#include <memory>

#include "tessaro/tessaro.h"

struct RenderBlock {
    static constexpr int kFileIdCount = 10;

    // The ten temporary-file ids, in the order they are deleted.
    template <typename F>
    void ForEachFileId(F&& f) {
        long* ids[kFileIdCount] = {&m_lWarpImageFile,    &m_lWarpMaskFile,    &m_lGraphFileRight,
                                   &m_lRowImageFile,     &m_lRowMaskFile,     &m_lGraphFileDown,
                                   &m_lNextRowImageFile, &m_lNextRowMaskFile, &m_lExtraImageFile,
                                   &m_lExtraMaskFile};
        for (long* id : ids) f(*id);
    }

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
